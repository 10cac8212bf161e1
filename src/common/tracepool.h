// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_TRACEPOOL_H
#define VANDRI_COMMON_TRACEPOOL_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <atomic>

/// Worker threads that trace the rows of a frame (the renderer hands them
/// bands of rows; each j of run() is one band). The calling thread takes
/// jobs too, and between its jobs it runs a callback (the renderer's row
/// callback: the program processes pending events there), so the GUI stays
/// responsive while the workers trace. Jobs are handed out one at a time, so
/// every thread stays busy until the last; each is run by exactly one thread.
class TracePool
{
public:
    /// A pool of `threads` threads in all, the caller included (at least 1).
    explicit TracePool(int threads);
    ~TracePool();
    TracePool(const TracePool&) = delete;
    TracePool& operator=(const TracePool&) = delete;

    /// The number of threads that trace, the caller included.
    int threadCount() const;

    /// Runs row(j) for every j in [first, last] and returns when all are
    /// done. The caller runs between() before each j it takes and, once none
    /// is left, every few milliseconds while it waits for the others.
    void run(int first, int last, const std::function<void(int)>& row,
             const std::function<void()>& between);

private:
    void workerLoop();
    void traceRows();

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake;      // workers wait here for a frame
    std::condition_variable finished;  // the caller waits here for the workers
    const std::function<void(int)>* job = nullptr;
    std::atomic<int> nextRow{0};
    int lastRow = -1;
    int busyWorkers = 0;
    unsigned long generation = 0;
    bool stopping = false;
};

#endif
