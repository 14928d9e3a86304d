/*
 * Unpacks the archive in two passes over the same file. The first pass reads only the headers,
 * turns each into a checked member, and then tests all members against the full set of symbolic
 * links. The second pass opens the file again, confirms that each header matches the member found
 * before, and writes it at the checked place below the staging folder. Nothing from the archive is
 * written until the first pass has accepted all of it. Failures come back as text, and removing a
 * partly filled staging folder is left to the caller.
 */
#include "app/bundled_cli_archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "app/bundled_cli.hpp"
#include "core/path_text.hpp"

namespace board::app {

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

// The library may have no text for an error, and building a string from null is not allowed.
std::string error_of(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

std::expected<Reader, std::string> open_reader(const fs::path& file) {
  Reader reader(archive_read_new());
  if (!reader) return std::unexpected("out of memory");
  // Tar is the only format switched on, so the library does not recognise a zip, for example.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
#ifdef _WIN32
  const int rc = archive_read_open_filename_w(reader.get(), file.c_str(), 64 * 1024);
#else
  const int rc = archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024);
#endif
  if (rc != ARCHIVE_OK) return std::unexpected(error_of(reader.get()));
  return reader;
}

// Member names and link targets as text: the archive's own bytes here, UTF-8
// on Windows where the path is built from it.
std::string text_of(const char* raw, const char* utf8) {
#ifdef _WIN32
  // The UTF-8 form is null when the name cannot be converted; the raw bytes then stand in, and the
  // text is empty if both are missing.
  if (utf8) return utf8;
  return raw ? raw : "";
#else
  (void)utf8;
  return raw ? raw : "";
#endif
}

fs::path path_below(const fs::path& root, const std::string& relative) {
#ifdef _WIN32
  // The u8string marks the bytes as UTF-8; from a plain string, Windows would read them in the
  // active code page.
  return root / fs::path(std::u8string(relative.begin(), relative.end()));
#else
  return root / fs::path(relative);
#endif
}

void set_entry_path(archive_entry* entry, const fs::path& path) {
#ifdef _WIN32
  archive_entry_copy_pathname_w(entry, path.c_str());
#else
  archive_entry_copy_pathname(entry, path.c_str());
#endif
}

void set_entry_hardlink(archive_entry* entry, const fs::path& path) {
#ifdef _WIN32
  archive_entry_copy_hardlink_w(entry, path.c_str());
#else
  archive_entry_copy_hardlink(entry, path.c_str());
#endif
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

bool is_absolute_name(std::string_view name) {
  if (name.empty()) return false;
  if (is_separator(name.front())) return true;
#ifdef _WIN32
  if (name.find(':') != std::string_view::npos) return true;  // a drive or a stream name
#endif
  return false;
}

using Components = std::vector<std::string>;

// Empty and "." parts are dropped and ".." is kept for the callers to judge: "a//b/./c/" gives a,
// b, c. The loop also runs once with start at the end of the text, where substr is still valid and
// gives an empty part.
Components split(std::string_view name) {
  Components parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// Joins the first `count` parts, which must not exceed the size: a, b, c with 2 gives "a/b".
// Callers use it to walk the parent folders of a place.
std::string join(const Components& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out.push_back('/');
    out += parts[i];
  }
  return out;
}

// How the file system tells two names apart: Windows folds case.
std::string link_key(std::string name) {
#ifdef _WIN32
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
  return name;
}
std::string join(const Components& parts) { return join(parts, parts.size()); }

enum class Kind { file, folder, symlink, hardlink };

// The name and link texts stay as the archive gives them, so the second pass can compare them;
// writing uses only the checked component lists.
struct Member {
  std::string name;  // as the archive names it
  Kind kind = Kind::file;
  std::string link;  // a link's target as the archive names it
  Components parts;  // the checked place below the staging folder
  Components link_parts;  // a hard link's checked target
};

std::optional<Kind> kind_of(archive_entry* entry) {
  // The hard link test comes first because such an entry can also carry a file type and would then
  // pass for a plain file.
  if (archive_entry_hardlink(entry)) return Kind::hardlink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return Kind::file;
    case AE_IFDIR: return Kind::folder;
    case AE_IFLNK: return Kind::symlink;
    default: return std::nullopt;
  }
}

std::expected<Member, std::string> describe(archive_entry* entry) {
  Member m;
  m.name = text_of(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry));
  auto kind = kind_of(entry);
  if (!kind) return std::unexpected("the member " + m.name + " is not a file, a folder or a link");
  m.kind = *kind;
  if (m.kind == Kind::symlink) m.link = text_of(archive_entry_symlink(entry), archive_entry_symlink_utf8(entry));
  if (m.kind == Kind::hardlink) m.link = text_of(archive_entry_hardlink(entry), archive_entry_hardlink_utf8(entry));
  return m;
}

// Relative, without "..": the place it names lies inside the folder.
std::optional<Components> contained(std::string_view name) {
  if (is_absolute_name(name)) return std::nullopt;
  // Any ".." is refused, even in "a/../b", which would end inside. A name like "./" gives an empty
  // list, which is not the same as none: it means the folder itself.
  Components parts = split(name);
  for (const auto& p : parts)
    if (p == "..") return std::nullopt;
  return parts;
}

bool runs_through_link(const Components& parts, const std::set<std::string>& links) {
  // Looks at the parent folders only: "a/b/c" checks "a" and "a/b". The full name is left out, or
  // each link would be refused for being in the set itself.
  for (std::size_t n = 1; n < parts.size(); ++n)
    if (links.contains(link_key(join(parts, n)))) return true;
  return false;
}

// A symbolic link's target, followed from the link's folder, stays inside.
// A ".." is allowed only while no step so far went through a link of the
// archive: past a link the real parent is not the one the names suggest.
bool link_stays_inside(const Components& link_place, std::string_view target, const std::set<std::string>& links) {
  if (target.empty() || is_absolute_name(target)) return false;
  // The place must have at least one part; check_members has already refused a link with an empty
  // one.
  Components at(link_place.begin(), link_place.end() - 1);
  for (const auto& step : split(target)) {
    if (step != "..") {
      at.push_back(step);
      continue;
    }
    // Climbing above the top means the target leaves the folder. Link "bin/x" to "../lib/y" starts
    // at bin, climbs to the top and ends at lib/y, so it passes; link "x" to "../y" starts at the
    // top and fails here.
    if (at.empty()) return false;
    // The current folder itself is tested too: if "d" is a link, "d/../x" is refused at the "..",
    // while "d/x" is not stopped here.
    for (std::size_t n = 1; n <= at.size(); ++n)
      if (links.contains(link_key(join(at, n)))) return false;
    at.pop_back();
  }
  return true;
}

std::string outside(const Member& m) {
  return "the member " + m.name + " would be written outside the extraction folder";
}

// Reads every header once and checks the archive as a whole.
std::expected<std::vector<Member>, std::string> check_members(archive* reader) {
  std::vector<Member> members;
  archive_entry* entry = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(reader, &entry);
    if (rc == ARCHIVE_EOF) break;
    // The library's codes fall as they get worse, so only results below ARCHIVE_WARN are failures;
    // a warning is accepted here and in the later calls.
    if (rc < ARCHIVE_WARN) return std::unexpected(error_of(reader));
    auto m = describe(entry);
    if (!m) return std::unexpected(m.error());
    auto parts = contained(m->name);
    if (!parts) return std::unexpected(outside(*m));
    m->parts = std::move(*parts);
    // Only a folder may name the staging folder itself; any other kind needs a name of its own.
    if (m->parts.empty() && m->kind != Kind::folder) return std::unexpected(outside(*m));
    if (m->kind == Kind::hardlink) {
      auto target = contained(m->link);
      if (!target || target->empty())
        return std::unexpected("the link " + m->name + " points outside the extraction folder");
      m->link_parts = std::move(*target);
    }
    members.push_back(std::move(*m));
    if (archive_read_data_skip(reader) < ARCHIVE_WARN) return std::unexpected(error_of(reader));
  }

  // Links are gathered after all headers are read, so a member is caught even when the link it
  // runs through comes later in the archive.
  std::set<std::string> links;
  for (const auto& m : members)
    if (m.kind == Kind::symlink) links.insert(link_key(join(m.parts)));
  for (const auto& m : members) {
    if (runs_through_link(m.parts, links))
      return std::unexpected("the member " + m.name + " would be written through a link");
    if (m.kind == Kind::symlink && !link_stays_inside(m.parts, m.link, links))
      return std::unexpected("the link " + m.name + " points outside the extraction folder");
    // A hard link to a symbolic link would be a copy of it in another folder.
    if (m.kind == Kind::hardlink &&
        (runs_through_link(m.link_parts, links) || links.contains(link_key(join(m.link_parts)))))
      return std::unexpected("the link " + m.name + " points outside the extraction folder");
  }
  return members;
}

std::expected<void, std::string> copy_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    // The offset is passed on with each block, so gaps in a sparse file stay where they were.
    const int rc = archive_read_data_block(reader, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return {};
    if (rc < ARCHIVE_WARN) return std::unexpected(error_of(reader));
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) return std::unexpected(error_of(writer));
  }
}

// Writes the checked members below `staging`, each at the place its check
// gave it, after making sure the archive still holds the same members.
std::expected<void, std::string> write_members(archive* reader, const std::vector<Member>& members,
                                               const fs::path& staging) {
  Writer writer(archive_write_disk_new());
  if (!writer) return std::unexpected("out of memory");
  // Ownership is not among the options, so the files belong to the user who unpacks them.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
  archive_entry* entry = nullptr;
  std::size_t index = 0;
  for (;;) {
    const int rc = archive_read_next_header(reader, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return std::unexpected(error_of(reader));
    auto seen = describe(entry);
    // The index is tested first, which keeps the later comparisons within the list when the
    // archive has gained members.
    if (index >= members.size() || !seen || seen->name != members[index].name ||
        seen->kind != members[index].kind || seen->link != members[index].link)
      return std::unexpected("the archive changed while it was being unpacked");
    const Member& m = members[index++];
    if (m.parts.empty()) {  // the folder itself ("./")
      // Staging already exists, so this entry is passed over and its permission bits and time are
      // not applied.
      archive_read_data_skip(reader);
      continue;
    }
    set_entry_path(entry, path_below(staging, join(m.parts)));
    // The target in the archive is relative to the archive's top; left as it is, it would be
    // looked up from the working directory.
    if (m.kind == Kind::hardlink) set_entry_hardlink(entry, path_below(staging, join(m.link_parts)));
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return std::unexpected(error_of(writer.get()));
    // A hard link entry can carry data as well; one without any ends at the first read.
    if (m.kind == Kind::file || m.kind == Kind::hardlink)
      if (auto copied = copy_data(reader, writer.get()); !copied) return copied;
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return std::unexpected(error_of(writer.get()));
  }
  // The loop catches changed or added members; this catches an archive that ended early.
  if (index != members.size()) return std::unexpected("the archive changed while it was being unpacked");
  // Closing applies the folders' own permission bits and times.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) return std::unexpected(error_of(writer.get()));
  return {};
}

}  // namespace

std::expected<void, std::string> extract_cli_archive(const fs::path& archive_path, const fs::path& staging) {
  const std::string shown = core::path_text(archive_path);
  auto first = open_reader(archive_path);
  if (!first) return std::unexpected("could not open " + shown + ": " + first.error());

  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return std::unexpected("could not create " + core::path_text(staging) + ": " + ec.message());

  auto members = check_members(first->get());
  if (!members) return std::unexpected("could not extract " + shown + ": " + members.error());
  // The first reader has been read to its end and cannot go back, so it is closed and a new one
  // opened for writing.
  first.value().reset();

  auto second = open_reader(archive_path);
  if (!second) return std::unexpected("could not open " + shown + ": " + second.error());
  if (auto written = write_members(second->get(), *members, staging); !written)
    return std::unexpected("could not extract " + shown + ": " + written.error());

  // The check follows links, so a program entry that links to a missing file fails the unpacking.
  const fs::path program = staging / fs::path(std::string(kCliProgram));
  if (!path_exists(program))
    return std::unexpected("the extracted payload has no " + std::string(kCliProgram) + " at " +
                           core::path_text(program));
  return {};
}

}  // namespace board::app
