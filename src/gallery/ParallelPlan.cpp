/*
 * Orders pictures that touch the same files and feeds them to workers within a moving window.
 * Forerunners are worked out once from the planned names and outputs; the plan then admits
 * pictures to the window, queues those free to start, and parks the others with their forerunner.
 * Finishing a picture frees its followers, while writing a row widens the window.
 */
#include "gallery/ParallelPlan.h"

#include <algorithm>
#include <unordered_map>

#include "gallery/PictureList.h"
#include "gallery/StillThumb.h"
#include "gallery/Thumb.h"

namespace quarnet {

// A picture without outputs still counts as a reader of its own name, so a later picture that
// writes that file waits for it.
PlannedPicture PlanPicture(const std::string& name, bool convertBmp, bool doThumbs, const RunInputs& run) {
    PlannedPicture planned{name, {}};
    const bool bmp = LowerExtensionOf(name) == ".bmp";
    if (bmp && convertBmp) planned.Outputs.push_back(ConversionOf(name, run));
    if (doThumbs && !run.Settings.ThumbDir.empty())
        planned.Outputs.push_back(bmp                                        ? ChangeToJpg(ThumbPathOf(name, run))
                                  : RoadOf(name, true) == PictureRoad::Still ? StillThumbPathOf(name, run)
                                                                             : ThumbPathOf(name, run));
    return planned;
}

std::vector<int> ForerunnersOf(const std::vector<PlannedPicture>& pictures) {
    std::vector<int> after(pictures.size(), -1);
    std::unordered_map<std::string, int> lastWriter, lastUser;
    // Room for up to two outputs a picture here, and for its name as well in lastUser.
    lastWriter.reserve(pictures.size() * 2);
    lastUser.reserve(pictures.size() * 3);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PlannedPicture& picture = pictures[i];
        const int self = static_cast<int>(i);
        if (const auto w = lastWriter.find(picture.Name); w != lastWriter.end()) after[i] = w->second;
        for (const std::string& out : picture.Outputs)
            if (const auto u = lastUser.find(out); u != lastUser.end()) after[i] = std::max(after[i], u->second);
        // Recorded only after the lookups, so a picture whose output is its own name does not wait
        // for itself.
        lastUser[picture.Name] = self;
        for (const std::string& out : picture.Outputs) lastUser[out] = lastWriter[out] = self;
    }
    return after;
}

ParallelPlan::ParallelPlan(std::vector<int> forerunners, const std::vector<std::int64_t>& sizes, std::size_t reach)
    : forerunners_(std::move(forerunners)),
      sizes_(sizes),
      followers_(forerunners_.size()),
      done_(forerunners_.size(), 0),
      reach_(std::max<std::size_t>(reach, 1)),
      ready_(Later{&sizes_}) {
    // Missing sizes count as 0. This must come before the first Admit, because the queue compares
    // through a pointer to sizes_.
    sizes_.resize(forerunners_.size(), 0);
    while (inReach_ < std::min(forerunners_.size(), reach_)) Admit(inReach_++);
}

std::size_t ParallelPlan::Admit(std::size_t picture) {
    const int before = forerunners_[picture];
    // A forerunner may have finished before this picture entered the window; parked then, the
    // picture would never be released.
    if (before < 0 || done_[static_cast<std::size_t>(before)]) {
        ready_.push(picture);
        return 1;
    }
    followers_[static_cast<std::size_t>(before)].push_back(picture);
    return 0;
}

int ParallelPlan::Take() {
    if (ready_.empty()) return -1;
    const std::size_t next = ready_.top();
    ready_.pop();
    ++taken_;
    return static_cast<int>(next);
}

std::size_t ParallelPlan::Done(int picture) {
    const auto index = static_cast<std::size_t>(picture);
    done_[index] = 1;
    const std::size_t released = followers_[index].size();
    for (const std::size_t follower : followers_[index]) ready_.push(follower);
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::size_t>().swap(followers_[index]);
    return released;
}

// With 10 pictures and a reach of 4, pictures 0 to 3 enter at construction and the first row
// written lets in picture 4. Once all have entered, the result is 0.
std::size_t ParallelPlan::RowWritten() {
    ++rows_;
    std::size_t ready = 0;
    while (inReach_ < std::min(forerunners_.size(), rows_ + reach_)) ready += Admit(inReach_++);
    return ready;
}

}  // namespace quarnet
