#pragma once
// The ThreadSanitizer build of parallel_hand_off.h. The caller releases before the work starts and
// acquires after it has ended; each call of a body (or task) acquires at its start and releases at
// its end. Calls of a body are not ordered with each other, so a race between two of them is still
// reported (the sort is the exception: see below). Each hand-off has marks of its own, so work
// handed off at once from different threads stays unordered.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_group.h>
#include <sanitizer/tsan_interface.h>

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

// The checker's dynamic annotations.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);

namespace par {

// Copies `value` out of the checker's sight. Used for the pointers a piece of work carries: they
// are written once, before the hand-off, and the worker learns of the hand-off only through them.
template <class T>
T read_unseen(const T& value) {
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    const T copy = value;
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    return copy;
}

// The checker's marks at the end of a scope, however it is left.
struct RELEASE_ON_EXIT {
    ~RELEASE_ON_EXIT() { __tsan_release(at); }
    void* at;
};
struct ACQUIRE_ON_EXIT {
    ~ACQUIRE_ON_EXIT() { __tsan_acquire(at); }
    void* at;
};

// One hand-off of work to the workers. The caller makes the pieces (`wrap`), marks the start and
// hands the pieces to oneTBB, which may call them where they were made or copy them; the
// destructor marks the end.
class HAND_OFF {
public:
    HAND_OFF() = default;
    ~HAND_OFF() { __tsan_acquire(&m_end); }
    HAND_OFF(const HAND_OFF&) = delete;
    HAND_OFF& operator=(const HAND_OFF&) = delete;

    // Calls `f` as one piece of the work: two pointers, copied trivially; `f` stays the caller's,
    // which outlives the work.
    template <class F>
    class PIECE {
    public:
        PIECE(HAND_OFF& hand_off, const F& f) : m_hand_off(&hand_off), m_f(&f) {}
        template <class... A>
            requires std::invocable<const F&, A...>
        decltype(auto) operator()(A&&... args) const {
            HAND_OFF* const hand_off = read_unseen(m_hand_off);
            const F* const f = read_unseen(m_f);
            __tsan_acquire(&hand_off->m_start);
            const RELEASE_ON_EXIT ended{&hand_off->m_end};
            return (*f)(std::forward<A>(args)...);
        }

    private:
        HAND_OFF* m_hand_off;
        const F* m_f;
    };

    template <class F>
    PIECE<F> wrap(const F& f) {
        return PIECE<F>(*this, f);
    }
    void start() { __tsan_release(&m_start); }

private:
    char m_start = 0;
    char m_end = 0;
};

template <class Index, class F, class... Rest>
    requires std::is_integral_v<Index>
void parallel_for(Index first, Index last, const F& f, Rest&&... rest) {
    HAND_OFF hand_off;
    const auto piece = hand_off.wrap(f);
    hand_off.start();
    tbb::parallel_for(first, last, piece, std::forward<Rest>(rest)...);
}

template <class Range, class Body, class... Rest>
    requires(!std::is_integral_v<Range>)
void parallel_for(const Range& range, const Body& body, Rest&&... rest) {
    HAND_OFF hand_off;
    const auto piece = hand_off.wrap(body);
    hand_off.start();
    tbb::parallel_for(range, piece, std::forward<Rest>(rest)...);
}

// oneTBB's loop over a random-access sequence, with the iterator read inside the pieces' marks:
// oneTBB's own loop keeps a copy of `first` that the workers read in its code, outside them.
template <std::random_access_iterator Iterator, class Body>
void parallel_for_each(Iterator first, Iterator last, const Body& body) {
    par::parallel_for(tbb::blocked_range<size_t>(0, size_t(last - first)), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) body(first[i]);
    });
}

// The functional form: the body folds a range into a value, the reduction joins two values.
template <class Range, class Value, class Body, class Reduction, class... Rest>
Value parallel_reduce(const Range& range, const Value& identity, const Body& body, const Reduction& reduction,
                      Rest&&... rest) {
    static_assert(std::is_trivially_copy_constructible_v<Value> && std::is_trivially_destructible_v<Value>,
                  "oneTBB copies the values in its own code, outside the pieces' marks: a value whose copy "
                  "runs code of its own would be seen as raced");
    HAND_OFF hand_off;
    const auto fold = hand_off.wrap(body);
    const auto join = hand_off.wrap(reduction);
    hand_off.start();
    return tbb::parallel_reduce(range, identity, fold, join, std::forward<Rest>(rest)...);
}

// oneTBB's sort moves the elements in its own code while it hands parts of them from worker to
// worker, which no mark here can cover: this build sorts on the calling thread. Where no two
// distinct elements tie (as a result that is the same on any number of threads needs), the order
// is oneTBB's.
template <class Iterator, class Compare>
void parallel_sort(Iterator first, Iterator last, const Compare& compare) {
    std::sort(first, last, compare);
}
template <class Iterator>
void parallel_sort(Iterator first, Iterator last) {
    std::sort(first, last);
}

// oneTBB's task group. Each task is handed off on its own: it sees what the caller did before
// running it, and `wait` sees what every task did. oneTBB's copy of a task holds two pointers; the
// callable is kept by the group until it ends, since a cancelled group drops tasks unrun.
class task_group {
public:
    task_group() = default;
    explicit task_group(tbb::task_group_context& context) : m_group(context) {}

    template <class F>
    void run(F&& f) {
        using TASK = KEPT_TASK<std::decay_t<F>>;
        TASK* const task = m_kept.keep(std::make_unique<TASK>(std::forward<F>(f)));
        __tsan_release(task);
        m_group.run(CALL<TASK>{this, task});
    }
    tbb::task_group_status wait() {
        const ACQUIRE_ON_EXIT seen{&m_end};
        return m_group.wait();
    }
    void cancel() { m_group.cancel(); }

private:
    struct KEPT {
        virtual ~KEPT() = default;
        KEPT* next = nullptr;
    };
    template <class F>
    struct KEPT_TASK final : KEPT {
        explicit KEPT_TASK(F callable) : f(std::move(callable)) {}
        const F f;
    };
    // What oneTBB runs: the task, handed off at its own address.
    template <class TASK>
    struct CALL {
        void operator()() const {
            task_group* const group = read_unseen(m_group);
            TASK* const task = read_unseen(m_task);
            __tsan_acquire(task);
            const RELEASE_ON_EXIT ended{&group->m_end};
            task->f();
        }
        task_group* m_group;
        TASK* m_task;
    };
    // The callables run so far, freed with the group. Keeping one orders nothing (relaxed), so
    // tasks run from several threads stay unordered.
    class KEPT_LIST {
    public:
        KEPT_LIST() = default;
        KEPT_LIST(const KEPT_LIST&) = delete;
        KEPT_LIST& operator=(const KEPT_LIST&) = delete;
        ~KEPT_LIST() {
            for (KEPT* kept = m_head.load(std::memory_order_relaxed); kept != nullptr;)
                delete std::exchange(kept, kept->next);
        }
        template <class T>
        T* keep(std::unique_ptr<T> kept) {
            kept->next = m_head.load(std::memory_order_relaxed);
            while (!m_head.compare_exchange_weak(kept->next, kept.get(), std::memory_order_relaxed)) {
            }
            return kept.release();
        }

    private:
        std::atomic<KEPT*> m_head = nullptr;
    };

    KEPT_LIST m_kept;
    char m_end = 0;
    tbb::task_group m_group;  // last, so that it is waited for before the callables are freed
};

}  // namespace par
