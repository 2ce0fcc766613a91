// GetHelpText: the three kinds for the Thumbnails window, null for anything
// else, and the same answers through the system loader.

#include "help/MalvoroHelp.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

TEST(MalvoroHelp, ThumbnailsHasGermanEnglishAndItsRegistryKey) {
    const std::string german = Text(GetHelpText(MalvoroHelpThumbnails, MalvoroHelpGerman));
    const std::string english = Text(GetHelpText(MalvoroHelpThumbnails, MalvoroHelpEnglish));
    const std::string key = Text(GetHelpText(MalvoroHelpThumbnails, MalvoroHelpRegistryKey));
    EXPECT_NE(german.find("Ordner"), std::string::npos);
    EXPECT_NE(english.find("folder"), std::string::npos);
    EXPECT_NE(german, english);
    // The registry lookup opens at the frame's own settings key.
    EXPECT_EQ(key, "HKEY_CURRENT_USER\\SOFTWARE\\PendrelTools\\Malvoro 2000");
    // Lines of help text end with CR LF, never a bare LF.
    for (const std::string& text : {german, english}) {
        for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r');
        }
    }
    // The library keeps its texts: the same pointer every time.
    EXPECT_EQ(GetHelpText(MalvoroHelpThumbnails, MalvoroHelpGerman),
              GetHelpText(MalvoroHelpThumbnails, MalvoroHelpGerman));
}

TEST(MalvoroHelp, UnknownKindsAndNumbersGiveNull) {
    struct Case {
        std::int32_t helpNr;
        std::int32_t kind;
    };
    for (const Case c :
         {Case{MalvoroHelpThumbnails, 0}, Case{MalvoroHelpThumbnails, 1}, Case{MalvoroHelpThumbnails, 3},
          Case{MalvoroHelpThumbnails, 6}, Case{MalvoroHelpThumbnails, -2}, Case{0, MalvoroHelpGerman},
          Case{41, MalvoroHelpEnglish}, Case{-40, MalvoroHelpRegistryKey}, Case{2147483647, MalvoroHelpGerman}}) {
        SCOPED_TRACE(std::to_string(c.helpNr) + "/" + std::to_string(c.kind));
        EXPECT_EQ(GetHelpText(c.helpNr, c.kind), nullptr);
    }
}

TEST(MalvoroHelp, ExportedWithCLinkageForTheSystemLoader) {
    void* library = dlopen(QUARNET_HELP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using GetHelpTextProc = const char* (*)(std::int32_t, std::int32_t);
    auto* proc = reinterpret_cast<GetHelpTextProc>(dlsym(library, "GetHelpText"));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(Text(proc(MalvoroHelpThumbnails, MalvoroHelpEnglish)),
              Text(GetHelpText(MalvoroHelpThumbnails, MalvoroHelpEnglish)));
    EXPECT_EQ(proc(7, MalvoroHelpEnglish), nullptr);
    dlclose(library);
}

}  // namespace
