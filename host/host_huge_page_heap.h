#pragma once
// The heap in 2 MB pages. The C library advises the kernel to back its heap and its large blocks
// with transparent huge pages only when the GLIBC_TUNABLES setting glibc.malloc.hugetlb=1 is in
// the environment as the program starts. Without it a compile of 10^5 atoms takes hundreds of
// thousands of 4 KB page faults on first writes, each far dearer than a 2 MB fault per 512 pages.

// Where the kernel gives huge pages on advice only and the setting is missing, starts this program
// again (argv as given) with it added; returns when the setting is there already, or the kernel
// would not use it, or the restart fails (the compile then runs on 4 KB pages as before).
void host_restart_with_huge_page_heap(char** argv);
