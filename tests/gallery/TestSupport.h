// Shared pieces of the gallery tests: a scratch folder that is the current
// directory while a test runs, a recording view, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gallery/FolderView.h"
#include "gallery/Gallery.h"
#include "gallery/RunInputs.h"
#include "support/Files.h"

namespace quarnet::test {

// The fixture files of tests/data/gallery.
std::string DataFile(const std::string& name);

bool Exists(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);
// A 24-bit BMP of width by height in a gradient, written by our own writer.
void WriteBMP(const std::string& path, int width, int height);
// Width and height of a JPEG file read from its header.
void JPEGSize(const std::string& path, int& width, int& height);

// 15 March 2002, 14:05:09.
LocalDateTime PinnedDate();

// A FolderView that records what the run told it and checks the run's use
// of the file list.
class RecordingView : public FolderView {
public:
    void SetStatusText(const std::string& text) override { Status.push_back(text); }
    void SetBusyPointer(bool busy) override { Busy.push_back(busy); }
    void ProcessPendingEvents() override {
        ++Events;
        if (OnEvents) OnEvents(*this);
    }
    std::string FileName(int index) override {
        if (index < 0 || index >= FileCount()) {
            ++ReadsPastEnd;
            return "past-the-end.jpg";
        }
        return FolderView::FileName(index);
    }
    void PictureDone(const std::string& name, const TImgInfo&) override { Done.push_back(name); }

    std::vector<std::string> Status;
    std::vector<bool> Busy;
    std::vector<std::string> Done;
    int Events = 0;
    int ReadsPastEnd = 0;
    std::function<void(RecordingView&)> OnEvents;
};

// Each test runs in a fresh folder that is the current directory, with
// settings of its own at their defaults and English texts.
class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lists the folder into the view and runs the gallery with the pinned date.
    void Run(RecordingView& view);
    std::string Page() const;
    // What the test's runs read: its settings and language.
    RunInputs Inputs() const { return {settings_, english_}; }

    std::string folder_;
    TGallerySettings settings_;
    bool english_ = true;

private:
    int savedCwd_ = -1;
};

}  // namespace quarnet::test
