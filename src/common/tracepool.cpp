// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/tracepool.h"

#include <chrono>

namespace {
constexpr std::chrono::milliseconds kWaitSlice(4);   // how often a waiting caller runs between()
}

TracePool::TracePool(int threads)
{
    for (int k = 1; k < threads; ++k)
        workers.emplace_back(&TracePool::workerLoop, this);
}

TracePool::~TracePool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : workers)
        t.join();
}

int TracePool::threadCount() const { return static_cast<int>(workers.size()) + 1; }

void TracePool::traceRows()
{
    for (int j = nextRow.fetch_add(1); j <= lastRow; j = nextRow.fetch_add(1))
        (*job)(j);
}

void TracePool::workerLoop()
{
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping)
                return;
            seen = generation;
        }
        traceRows();
        {
            std::lock_guard<std::mutex> lock(mutex);
            --busyWorkers;
        }
        finished.notify_one();
    }
}

void TracePool::run(int first, int last, const std::function<void(int)>& row,
                    const std::function<void()>& between)
{
    if (last < first)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = &row;
        nextRow.store(first);
        lastRow = last;
        busyWorkers = static_cast<int>(workers.size());
        ++generation;
    }
    wake.notify_all();

    for (int j = nextRow.fetch_add(1); j <= last; j = nextRow.fetch_add(1)) {
        between();
        row(j);
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (busyWorkers > 0) {
        if (finished.wait_for(lock, kWaitSlice, [&] { return busyWorkers == 0; }))
            break;
        lock.unlock();
        between();
        lock.lock();
    }
    job = nullptr;
}
