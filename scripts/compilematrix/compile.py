"""One compile through kormund_fit: its exit status, wall time, peak memory and printed lines."""
import os
import signal
import subprocess
import threading
import time
from dataclasses import dataclass

# The compile's printed lines, in its output folder.
LOG_NAME = "kormund_fit.log"


@dataclass
class Compile:
    status: int  # the exit status, or minus the signal that ended it
    seconds: float
    peak_mib: float
    output: str
    timed_out: bool


def run_compile(kormund_fit, arguments, folder, time_limit):
    """Runs kormund_fit with the arguments and --out folder, its output into folder/LOG_NAME; a
    compile still running after time_limit seconds is killed with everything it started."""
    os.makedirs(folder, exist_ok=True)
    log_path = os.path.join(folder, LOG_NAME)
    with open(log_path, "wb") as log:
        start = time.monotonic()
        process = subprocess.Popen([kormund_fit, *arguments, "--out", folder], stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        timed_out = threading.Event()

        def kill():
            try:
                os.killpg(process.pid, signal.SIGKILL)
                timed_out.set()
            except ProcessLookupError:  # it ended meanwhile
                pass

        timer = threading.Timer(time_limit, kill)
        timer.start()
        _, status, usage = os.wait4(process.pid, 0)
        timer.cancel()
        seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)  # reaped here: Popen must not wait again
    with open(log_path, encoding="utf-8", errors="replace") as log:
        output = log.read()
    return Compile(process.returncode, seconds, usage.ru_maxrss / 1024, output, timed_out.is_set())
