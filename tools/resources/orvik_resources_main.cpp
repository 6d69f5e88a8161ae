// orvik-resources: the build's resource helpers. Draws the program's icon file, embeds a
// compiled resource file into a C++ source for the simulated machine, and builds the text
// table from the translation files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/resources/byte_array_source.h"
#include "tools/resources/ico_file.h"
#include "tools/resources/icon_art.h"
#include "tools/resources/po_file.h"
#include "tools/resources/text_table_source.h"

namespace {

// Pixel sizes. Each is drawn by DrawIcon and passed to IcoFile in this order.
constexpr int kIconSizes[] = {128, 96, 72, 64, 48, 40, 32};

void Usage() {
  std::fputs(
      "usage: orvik-resources icon OUT.ico\n"
      "       orvik-resources embed IN OUT.cpp QUALIFIED_NAME\n"
      "       orvik-resources texts TEMPLATE.pot OUT.h OUT.cpp [LANGUAGE.po...]\n"
      "icon   draws the program's icon in its seven sizes\n"
      "embed  writes a source defining std::span<const std::uint8_t> QUALIFIED_NAME()\n"
      "texts  writes the text ids and the table of every language's texts\n",
      stderr);
}

// Through a temporary file, so that a failed run leaves no output for the build to trust.
bool WriteFile(const std::filesystem::path& path, const void* bytes, std::size_t size) {
  // The temporary file sits next to the target, for example "out.ico.tmp", and takes the target's
  // name only after a complete write.
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // On a failed open or write the function returns false before the rename, so the target is
    // left as it was.
    if (!out) {
      std::fprintf(stderr, "orvik-resources: cannot write %s\n", temporary.string().c_str());
      return false;
    }
  }
  // The error_code overload reports a failed rename through `error` instead of throwing.
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::fprintf(stderr, "orvik-resources: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

std::optional<resource_tools::PoFile> ReadPoFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened is reported as an error instead of being read as empty text.
  if (!in.is_open() || (!in.eof() && in.fail())) {
    std::fprintf(stderr, "orvik-resources: cannot read %s\n", path.string().c_str());
    return std::nullopt;
  }
  std::string error;
  auto file = resource_tools::ParsePoFile(text, error);
  // The parser's message already names the line, and the path is put in front of it.
  if (!file) std::fprintf(stderr, "%s: %s\n", path.string().c_str(), error.c_str());
  return file;
}

// args: [0] "texts", [1] the template, [2] the header output, [3] the source output, [4…]
// translations. main has already checked that there are at least four.
int WriteTextTable(const std::vector<std::string>& args) {
  const auto templateFile = ReadPoFile(args[1]);
  if (!templateFile) return 1;
  std::vector<resource_tools::Translation> translations;
  for (std::size_t i = 4; i < args.size(); ++i) {
    auto file = ReadPoFile(args[i]);
    if (!file) return 1;
    // The language comes from the file name's stem, so "po/zh_CN.po" gives "zh_CN".
    translations.push_back({std::filesystem::path(args[i]).stem().string(), std::move(*file)});
  }
  std::string error;
  const auto sources = resource_tools::TextTableSource(*templateFile, translations, error);
  if (!sources) {
    std::fprintf(stderr, "orvik-resources: %s\n", error.c_str());
    return 1;
  }
  // Warnings are printed but do not fail the run.
  for (const std::string& warning : sources->warnings) {
    std::fprintf(stderr, "orvik-resources: warning: %s\n", warning.c_str());
  }
  // Because && short-circuits, the source is not written when the header write fails.
  const bool written = WriteFile(args[2], sources->header.data(), sources->header.size()) &&
                       WriteFile(args[3], sources->source.data(), sources->source.size());
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is left out, so args[0] is the subcommand.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "icon") {
    std::vector<resource_tools::IconImage> images;
    for (const int size : kIconSizes) images.push_back({size, resource_tools::DrawIcon(size)});
    const auto file = resource_tools::IcoFile(images);
    return WriteFile(args[1], file.data(), file.size()) ? 0 : 1;
  }
  if (args.size() == 4 && args[0] == "embed") {
    std::ifstream in(args[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "orvik-resources: cannot read %s\n", args[1].c_str());
      return 1;
    }
    // A missing input is reported in its own message.
    if (!std::filesystem::exists(args[1])) {
      std::fprintf(stderr, "orvik-resources: %s does not exist\n", args[1].c_str());
      return 1;
    }
    const auto source = resource_tools::ByteArraySource(bytes, args[3]);
    return WriteFile(args[2], source.data(), source.size()) ? 0 : 1;
  }
  if (args.size() >= 4 && args[0] == "texts") return WriteTextTable(args);
  Usage();
  // Exit code 2 means a usage error, and 1 means a failed read, parse or write.
  return 2;
}
