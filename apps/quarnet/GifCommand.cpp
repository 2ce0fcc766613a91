// quarnet gif ...: the GIF codec as tools. `info` shows what a file holds,
// `decode` writes one frame's colour indices as raw bytes.
#include <CLI/CLI.hpp>

#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolFiles.h"
#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/files/Files.h"
#include "platform/graphics/Stream.h"

namespace quarnet::cli {
namespace {

using nlohmann::json;

// Registers the `gif` command with its `info` and `decode` tools and runs them. Both load the file
// through LoadGIF into a LoadedGIF, inside Guarded, which turns a thrown error into the exit code.
// For `info`, the header and each frame become small JSON values first, and both the JSON and the
// text printer work from these, so the two forms report the same facts. The image's warning
// handler points back into the LoadedGIF that owns it, so that object must stay where it is while
// the image is in use.
struct LoadedGIF {
    TGIFImage Image;
    std::vector<std::string> Warnings;
};

// Loads the file, collecting every warning in order; errors propagate.
void LoadGIF(const std::string& fileName, LoadedGIF& loaded) {
    // Set before the load, since warnings raised while reading would otherwise miss the list. The
    // lambda holds a reference to `loaded`, so a copied or moved LoadedGIF would still report into
    // the old one.
    loaded.Image.WarningHandler = [&loaded](const void*, int, const std::string& message) {
        loaded.Warnings.push_back(message);
    };
    // Reading goes field by field, so the file is read into memory first,
    // as the graphic's own file loader does; a pipe is read to its end.
    const std::vector<std::uint8_t> bytes = ReadInput(fileName);
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    loaded.Image.LoadFromStream(stream);
}

// Joins the pieces with nothing between them: "ab" and "cd" give "abcd".
std::string Joined(const TGIFStrings& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// Finds the extension's concrete class by casts and adds the keys that fit it. A class matched by
// none of them leaves only "label", without "kind"; PrintFrameText relies on that and prints
// "unknown".
json ExtensionJson(const TGIFExtension& extension) {
    json e;
    e["label"] = extension.ExtensionLabel();
    if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) {
        e["kind"] = "graphic_control";
        e["delay"] = control->DelayTime;
        e["disposal"] = control->GetDisposal();
        e["transparent"] = control->GetTransparentFlag();
        e["transparent_index"] = control->GetTransparentIndex();
    } else if (const auto* comment = dynamic_cast<const TGIFCommentExtension*>(&extension)) {
        e["kind"] = "comment";
        e["text"] = Joined(comment->CommentLines);
    } else if (const auto* text = dynamic_cast<const TGIFTextExtension*>(&extension)) {
        e["kind"] = "plain_text";
        e["text"] = Joined(text->TextLines);
    } else if (const auto* app = dynamic_cast<const TGIFApplicationExtension*>(&extension)) {
        e["kind"] = "application";
        e["identifier"] = app->IdentifierText();
        // The loop and unknown classes are refinements of the application extension, so they are
        // tested inside its branch: "kind" stays "application" and the extra key tells them apart.
        if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(app)) e["loop_count"] = loop->LoopCount;
        if (const auto* unknown = dynamic_cast<const TGIFUnknownAppExtension*>(app)) {
            // Only the total size of the data is reported, not its content: blocks of 255 and 10
            // bytes give 265.
            std::size_t bytes = 0;
            for (const auto& block : unknown->DataBlocks) bytes += block->DataLength;
            e["data_bytes"] = bytes;
        }
    }
    return e;
}

// Each inner pair starts with a string, so the library builds an object from the braces, not an
// array.
json ScreenJson(const TGIFHeader& header) {
    return {{"width", header.ScreenWidth},
            {"height", header.ScreenHeight},
            {"flags", header.ScreenFlags},
            {"background_index", header.BackgroundIndex},
            {"aspect_ratio", header.AspectRatio}};
}

json FrameJson(const TGIFSubImage& frame) {
    // May be null when the frame has no graphic control extension; every use below tests it first.
    const TGIFGraphicControlExtension* control = frame.ControlExtension;
    json f = {{"left", frame.Left},
              {"top", frame.Top},
              {"width", frame.Width},
              {"height", frame.Height},
              {"interlaced", frame.IsInterlaced()},
              {"local_colors", frame.LocalColors.Count},
              {"blank", frame.IsBlank()},
              {"transparent", frame.HasTransparency}};
    // Without a value the key is kept and holds null, so all frames have the same set of keys and
    // readers can look one up without testing that it exists.
    f["transparent_index"] = frame.HasTransparency && control ? json(control->GetTransparentIndex()) : json();
    f["delay"] = control ? json(control->DelayTime) : json();
    f["disposal"] = control ? json(control->GetDisposal()) : json();
    // Set to an array explicitly, so a frame without extensions gives [] and not null.
    f["extensions"] = json::array();
    for (int e = 0; e < frame.ExtensionList.Count(); ++e)
        f["extensions"].push_back(ExtensionJson(*frame.ExtensionList.Extension(e)));
    return f;
}

// A value as JSON writes it, so texts with odd bytes stay on one line.
std::string Quoted(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// value.dump(2) placed depth levels deep: every line after the first indented.
std::string Nested(const json& value, int depth) {
    // Bytes that are not valid UTF-8 are replaced; the library's default would throw in the middle
    // of the output.
    const std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::string out;
    // Line breaks inside JSON strings are escaped by dump, so each '\n' met here is one of layout
    // and indenting after it cannot alter a text. With depth 2, each later line gets 4 more
    // spaces.
    for (char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

// The JSON object that dump(2) would print for the whole picture, written a
// frame at a time, so a picture of many frames never has its whole
// description in memory at once (keys in dump's order).
void PrintInfoJson(LoadedGIF& loaded, std::ostream& out) {
    // The keys follow in alphabetical order, as the library's sorted objects give them: frames,
    // global_colors, screen, warnings. A new key must be put in its sorted place by hand.
    out << "{\n  \"frames\": ";
    const int count = loaded.Image.FrameCount();
    // dump writes an empty array as [] on one line, so this case is kept apart from the loop.
    if (count == 0) {
        out << "[]";
    } else {
        out << "[\n";
        for (int i = 0; i < count; ++i)
            out << "    " << Nested(FrameJson(*loaded.Image.Frame(i)), 2) << (i + 1 < count ? ",\n" : "\n");
        out << "  ]";
    }
    out << ",\n  \"global_colors\": " << loaded.Image.Header.GlobalColors.Count;
    out << ",\n  \"screen\": " << Nested(ScreenJson(loaded.Image.Header), 1);
    // Parentheses matter here: json{...} could wrap the list in another array. No warnings gives
    // [].
    out << ",\n  \"warnings\": " << Nested(json(loaded.Warnings), 1) << "\n}\n";
}

// Takes the value made by FrameJson, so a key renamed there must be renamed here too.
void PrintFrameText(const json& f, int index, std::ostream& out) {
    out << "frame " << index << ": at " << f["left"] << "," << f["top"] << ", " << f["width"] << " x " << f["height"]
        << (f["blank"].get<bool>() ? ", blank" : "") << ", interlaced " << (f["interlaced"].get<bool>() ? "yes" : "no")
        << ", local colors " << f["local_colors"];
    // The index is null if the frame is marked transparent but has no control extension; the text
    // then reads "transparent index null".
    if (f["transparent"].get<bool>())
        out << ", transparent index " << Quoted(f["transparent_index"]);
    else
        out << ", not transparent";
    // Delay and disposal come from the same control extension, so testing one for null covers
    // both.
    if (!f["delay"].is_null()) out << ", delay " << f["delay"] << ", disposal " << f["disposal"];
    out << "\n";
    for (const json& e : f["extensions"]) {
        char label[8];
        std::snprintf(label, sizeof label, "0x%02X", e["label"].get<unsigned>());
        // Supplies the name for extensions that ExtensionJson left without a kind.
        out << "  extension " << e.value("kind", "unknown") << " (label " << label << ")";
        if (e.contains("identifier")) out << " identifier " << Quoted(e["identifier"]);
        if (e.contains("loop_count")) out << " loop count " << e["loop_count"];
        if (e.contains("data_bytes")) out << ", " << e["data_bytes"] << " data bytes";
        if (e.contains("text")) out << " text " << Quoted(e["text"]);
        out << "\n";
    }
}

void PrintInfoText(LoadedGIF& loaded, std::ostream& out) {
    // Going through JSON makes the header's numbers print as digits; a one-byte field streamed
    // directly would come out as a character.
    const json s = ScreenJson(loaded.Image.Header);
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02X", s["flags"].get<unsigned>());
    out << "screen: " << s["width"] << " x " << s["height"] << ", flags " << flags << ", background index "
        << s["background_index"] << ", aspect ratio " << s["aspect_ratio"] << "\n";
    out << "global colors: " << loaded.Image.Header.GlobalColors.Count << "\n";
    for (int i = 0; i < loaded.Image.FrameCount(); ++i) PrintFrameText(FrameJson(*loaded.Image.Frame(i)), i, out);
    for (const std::string& w : loaded.Warnings) out << "warning: " << w << "\n";
}

// Runs a tool; a failure becomes one line on stderr and exit code 1.
template <class Body>
int Guarded(Body body) {
    // Either handler falls through to the failure code below. An exception of any other type
    // passes on to the caller.
    try {
        body();
        return ExitOk;
    } catch (const Exception& e) {
        std::cerr << "quarnet: " << e.Message() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "quarnet: " << e.what() << "\n";
    }
    return ExitFailure;
}

}  // namespace

void AddGifCommands(CLI::App& app, int& exitCode) {
    auto* gif = app.add_subcommand("gif", "GIF codec tools");
    // Exactly one tool must be named; `gif` alone is a usage error.
    gif->require_subcommand(1);
    // render and encode live with the writing side.
    AddGifWriteCommands(*gif, exitCode);

    struct InfoOptions {
        std::string File;
        bool Json = false;
    };
    // Parsing fills these options after this function has returned, so they live on the heap and
    // the callback's copy of the pointer keeps them alive. `exitCode` is held by reference and
    // must outlive the parsing as well.
    auto infoOptions = std::make_shared<InfoOptions>();
    auto* info = gif->add_subcommand("info", "Show the logical screen, the frames, their extensions and the warnings");
    info->add_flag("--json", infoOptions->Json, "Print one JSON object");
    info->add_option("FILE", infoOptions->File, "GIF file")->required();
    info->callback([infoOptions, &exitCode] {
        exitCode = Guarded([&] {
            LoadedGIF loaded;
            // The whole file is loaded before anything is printed, so a file that fails to load
            // leaves standard output empty.
            LoadGIF(infoOptions->File, loaded);
            if (infoOptions->Json)
                PrintInfoJson(loaded, std::cout);
            else
                PrintInfoText(loaded, std::cout);
        });
    });

    struct DecodeOptions {
        std::string File;
        std::string Output;
        int Frame = 0;
    };
    auto decodeOptions = std::make_shared<DecodeOptions>();
    auto* decode = gif->add_subcommand("decode", "Write a frame's colour indices as raw bytes (width x height)");
    decode->add_option("FILE", decodeOptions->File, "GIF file")->required();
    // Only negative numbers can be refused while parsing; the upper limit depends on the file and
    // is tested after loading.
    decode->add_option("--frame", decodeOptions->Frame, "Frame number, from 0")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    decode->add_option("-o,--output", decodeOptions->Output, "Output file")->required();
    decode->callback([decodeOptions, &exitCode] {
        // Tested before the input is read or the output touched, and reported with the usage code,
        // unlike failures inside Guarded.
        if (const auto fault = OutputOnInput(decodeOptions->File, decodeOptions->Output)) {
            std::cerr << "quarnet: " << *fault << "\n";
            exitCode = ExitUsage;
            return;
        }
        exitCode = Guarded([&] {
            LoadedGIF loaded;
            LoadGIF(decodeOptions->File, loaded);
            const int count = loaded.Image.FrameCount();
            // Frames count from 0: with 3 frames, 0 to 2 pass and 3 is refused.
            if (decodeOptions->Frame >= count)
                throw Exception("frame " + std::to_string(decodeOptions->Frame) + " does not exist (the image has " +
                                std::to_string(count) + " frames)");
            const TGIFSubImage& frame = *loaded.Image.Frame(decodeOptions->Frame);
            // A frame without pixel data gives an empty output file, not an error.
            files::ReplaceFileContent(decodeOptions->Output, frame.PixelData.get(),
                                      frame.PixelData ? frame.PixelDataSize : 0);
        });
    });
}
}  // namespace quarnet::cli
