// The plan of a parallel gallery run: which picture a free worker makes
// next. Pure bookkeeping, no threads and no files: the run holds it under
// its lock.
//
// A picture waits until the one before it that writes a file it reads or
// writes is done (photo.jpg after photo.bmp, which converts onto it and
// shares its thumbnail). Workers reach at most `reach` pictures past the
// last row written, and within that reach the largest file goes first (a
// large photo taken last would leave the other workers idle), the earlier
// one of two the same size. Every step costs O(log n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "gallery/RunInputs.h"

namespace quarnet {

// One picture as the plan sees it: its listed name and the files its
// thumbnail and conversion write.
struct PlannedPicture {
    std::string Name;
    std::vector<std::string> Outputs;
};

// The picture name with what the thumbnail maker writes for it under the
// run's settings.
PlannedPicture PlanPicture(const std::string& name, bool convertBmp, bool doThumbs, const RunInputs& run);

// For each picture, the index of the latest earlier one that writes its
// name or a file it writes, or reads a file it writes; -1 when none.
std::vector<int> ForerunnersOf(const std::vector<PlannedPicture>& pictures);

class ParallelPlan {
public:
    // forerunners as ForerunnersOf gives them; sizes in bytes, one a picture.
    ParallelPlan(std::vector<int> forerunners, const std::vector<std::int64_t>& sizes, std::size_t reach);
    ParallelPlan(const ParallelPlan&) = delete;
    ParallelPlan& operator=(const ParallelPlan&) = delete;

    // The picture a free worker takes now, or -1 when none may start yet.
    int Take();
    // The picture taken is made: pictures that waited for it may start.
    // How many may start now that could not before.
    std::size_t Done(int picture);
    // The next row (in list order) is written: the reach moves on by one.
    // How many may start now that could not before.
    std::size_t RowWritten();
    // Every picture has been taken.
    bool AllTaken() const { return taken_ == forerunners_.size(); }

private:
    // 1 when the picture may start at once, 0 when it waits.
    std::size_t Admit(std::size_t picture);

    std::vector<int> forerunners_;
    std::vector<std::int64_t> sizes_;
    std::vector<std::vector<std::size_t>> followers_;  // inside the reach, waiting for their forerunner
    std::vector<char> done_;
    std::size_t reach_;
    std::size_t inReach_ = 0;  // pictures [0, inReach_) have entered the reach
    std::size_t rows_ = 0;
    std::size_t taken_ = 0;
    // Largest first, then the earlier.
    struct Later {
        const std::vector<std::int64_t>* Sizes;
        bool operator()(std::size_t a, std::size_t b) const {
            const std::int64_t sa = (*Sizes)[a], sb = (*Sizes)[b];
            return sa != sb ? sa < sb : a > b;
        }
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, Later> ready_;
};

}  // namespace quarnet
