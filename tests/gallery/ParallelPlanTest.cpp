// The plan of a parallel run: which picture waits for which, and the order
// in which free workers take them; and a run whose forerunner is held.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gallery/ParallelPlan.h"
#include "gallery/RunInputs.h"

namespace quarnet::test {
namespace {

std::vector<int> ForerunnersOfNames(const std::vector<std::string>& names, bool convert, bool thumbs) {
    const TGallerySettings settings;
    std::vector<PlannedPicture> planned;
    planned.reserve(names.size());
    for (const std::string& name : names) planned.push_back(PlanPicture(name, convert, thumbs, {settings, true}));
    return ForerunnersOf(planned);
}

TEST(ParallelPlan, APictureWaitsForTheLatestOneThatWritesWhatItReadsOrWrites) {
    struct Case {
        const char* What;
        std::vector<std::string> Names;
        bool Convert;
        bool Thumbs;
        std::vector<int> Forerunners;
    };
    const std::vector<Case> cases = {
        {"different names", {"a.bmp", "b.gif", "c.jpg", "d.jpg"}, true, true, {-1, -1, -1, -1}},
        {"conversion and shared thumbnail", {"photo.bmp", "photo.gif", "photo.jpg"}, true, true, {-1, -1, 0}},
        {"shared thumbnail only", {"photo.bmp", "photo.jpg"}, false, true, {-1, 0}},
        {"conversion only", {"photo.bmp", "photo.jpg"}, true, false, {-1, 0}},
        {"nothing written", {"photo.bmp", "photo.jpg"}, false, false, {-1, -1}},
        {"the reader listed first", {"photo.jpg", "photo.bmp"}, true, false, {-1, 0}},
        {"names that differ in case", {"Photo.BMP", "photo.jpg"}, true, true, {-1, -1}},
        {"the latest of two", {"x.bmp", "x.jpg", "y.bmp", "y.jpg", "z.gif"}, true, true, {-1, 0, -1, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ForerunnersOfNames(c.Names, c.Convert, c.Thumbs), c.Forerunners);
    }
}

// Takes every picture the plan gives, marking each done at once except
// held; the order taken.
std::vector<int> TakeAll(ParallelPlan& plan, int held = -1) {
    std::vector<int> order;
    for (int next = plan.Take(); next >= 0; next = plan.Take()) {
        order.push_back(next);
        if (next != held) plan.Done(next);
    }
    return order;
}

TEST(ParallelPlan, AFollowerIsNeverTakenBeforeItsForerunnerIsDone) {
    // photo.jpg, the largest, waits for photo.bmp, two places before it.
    const std::vector<std::string> names = {"photo.bmp", "photo.gif", "photo.jpg", "zeta.jpg"};
    ParallelPlan plan(ForerunnersOfNames(names, true, true), {50, 10, 100, 5}, 16);
    EXPECT_EQ(TakeAll(plan, 0), (std::vector<int>{0, 1, 3}));
    EXPECT_FALSE(plan.AllTaken());
    plan.Done(0);
    EXPECT_EQ(plan.Take(), 2);
    EXPECT_TRUE(plan.AllTaken());
    EXPECT_EQ(plan.Take(), -1);
}

TEST(ParallelPlan, WithinTheReachTheLargestFirstThenTheEarlier) {
    ParallelPlan plan(std::vector<int>(7, -1), {1, 2, 3, 3, 9, 9, 9}, 4);
    EXPECT_EQ(TakeAll(plan), (std::vector<int>{2, 3, 1, 0}));
    plan.RowWritten();
    plan.RowWritten();
    EXPECT_EQ(TakeAll(plan), (std::vector<int>{4, 5}));
    plan.RowWritten();
    EXPECT_EQ(TakeAll(plan), (std::vector<int>{6}));
    EXPECT_TRUE(plan.AllTaken());
}

TEST(ParallelPlan, AFollowerBeyondTheReachEntersReadyWhenItsForerunnerIsDone) {
    // 2 waits for 0; the reach of 2 admits it only after a row.
    ParallelPlan plan({-1, -1, 0}, {1, 1, 5}, 2);
    EXPECT_EQ(TakeAll(plan), (std::vector<int>{0, 1}));
    plan.RowWritten();
    EXPECT_EQ(plan.Take(), 2);
}

// A worker view that holds photo.bmp's load for a while and tells whether
// photo.jpg was loaded before photo.bmp was finished (its worker's next
// PreviewClear).
struct Hold {
    std::mutex Lock;
    std::condition_variable Changed;
    bool ForerunnerLoaded = false;
    bool ForerunnerFinished = false;
    bool FollowerLoaded = false;
    bool FollowerTooEarly = false;
};

class HoldingWorker : public FolderView {
public:
    explicit HoldingWorker(std::shared_ptr<Hold> hold) : hold_(std::move(hold)) {}
    void PreviewClear() override {
        if (mine_) {
            const std::lock_guard<std::mutex> held(hold_->Lock);
            hold_->ForerunnerFinished = true;
            mine_ = false;
        }
        FolderView::PreviewClear();
    }
    void PreviewLoadFromFile(const std::string& fileName) override {
        FolderView::PreviewClear();
        {
            std::unique_lock<std::mutex> held(hold_->Lock);
            if (fileName == "photo.jpg") {
                hold_->FollowerLoaded = true;
                hold_->FollowerTooEarly = !hold_->ForerunnerFinished;
                hold_->Changed.notify_all();
            } else if (fileName == "photo.bmp") {
                // Long enough for a free worker to take photo.jpg, were it allowed.
                hold_->Changed.wait_for(held, std::chrono::milliseconds(400), [&] { return hold_->FollowerLoaded; });
                hold_->ForerunnerLoaded = mine_ = true;
            }
        }
        FolderView::PreviewLoadFromFile(fileName);
    }

private:
    std::shared_ptr<Hold> hold_;
    bool mine_ = false;
};

class HoldingView : public RecordingView {
public:
    std::unique_ptr<GalleryView> WorkerView() override { return std::make_unique<HoldingWorker>(State); }
    std::shared_ptr<Hold> State = std::make_shared<Hold>();
};

class ParallelRunTest : public GalleryTest {};

TEST_F(ParallelRunTest, ThePictureThatWritesAFollowersFilesIsDoneBeforeTheFollowerStarts) {
    WriteBMP("photo.bmp", 40, 30);
    // Not a JPEG, but the largest file: a free worker's first pick.
    WriteBMP("photo.jpg", 900, 700);
    WriteBMP("zeta.bmp", 20, 20);
    HoldingView view;
    view.JobCount = 2;
    Run(view);
    EXPECT_TRUE(view.State->ForerunnerLoaded);
    EXPECT_TRUE(view.State->FollowerLoaded);
    EXPECT_FALSE(view.State->FollowerTooEarly);
    EXPECT_EQ(view.Done, (std::vector<std::string>{"photo.bmp", "photo.jpg", "zeta.bmp"}));
}

}  // namespace
}  // namespace quarnet::test
