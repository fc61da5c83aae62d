#pragma once

// Wall and CPU time of one operation. On a busy machine the wall clock swings with the load; the
// process's CPU time (every thread of it, the database worker's too) stays close to the work done,
// so the goals are read from the CPU-time median.

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

inline double processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

class BenchClock {
public:
    void start()
    {
        m_cpu = processCpuNs();
        m_wall.start();
    }
    double wallNs() const { return double(m_wall.nsecsElapsed()); }
    double cpuNs() const { return processCpuNs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct BenchTimes {
    std::vector<double> wallNs;
    std::vector<double> cpuNs;

    void add(const BenchClock& clock)
    {
        // Read the wall clock first: reading the CPU clock costs a system call.
        wallNs.push_back(clock.wallNs());
        cpuNs.push_back(clock.cpuNs());
    }
    static double at(std::vector<double> v, double share)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(double(v.size()) * share))];
    }
    double cpuMedianNs() const { return at(cpuNs, 0.5); }
    // unit: 1e3 for microseconds, 1e6 for milliseconds.
    void print(const char* label, double unit = 1e3) const
    {
        if (wallNs.empty())
            return;
        const char* name = unit >= 1e6 ? "ms" : "us";
        std::printf("%-36s n=%5zu  CPU median %8.3f %s  p95 %8.3f %s   wall median %8.3f %s  p95 %8.3f %s  max %8.3f %s\n",
                    label, wallNs.size(), at(cpuNs, 0.5) / unit, name, at(cpuNs, 0.95) / unit, name, at(wallNs, 0.5) / unit,
                    name, at(wallNs, 0.95) / unit, name, at(wallNs, 1.0) / unit, name);
    }
};
