// Throw sites on Windows. The linker routes every call of __cxa_throw here
// first (-Wl,--wrap=__cxa_throw; the build links the C++ runtime statically),
// which records the return addresses (CaptureStackBackTrace) and goes on to
// the runtime. When a fatal error is reported they are looked up in the
// DWARF 4 line tables (.debug_line) of the executable's file: Windows' own
// symbol reader knows PDB files only, and mingw-w64 writes DWARF.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "shell/throw_site.hpp"
#include "shell/last_throw.hpp"

namespace board::shell {

namespace {

thread_local LastThrow last_throw;

// Bytes read front to back; reading past the end sets `bad` and gives zeros.
struct Reader {
  const unsigned char* at;
  const unsigned char* end;
  bool bad = false;

  bool left(std::size_t n) {
    if (static_cast<std::size_t>(end - at) < n) bad = true;
    return !bad;
  }
  template <typename T>
  T fixed() {
    T value{};
    if (!left(sizeof(T))) return value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
  }
  std::uint64_t uleb() {
    std::uint64_t value = 0;
    for (unsigned shift = 0; left(1); shift += 7) {
      const unsigned char b = *at++;
      if (shift < 64) value |= std::uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return value;
  }
  std::int64_t sleb() {
    std::int64_t value = 0;
    unsigned shift = 0;
    unsigned char b = 0;
    while (left(1)) {
      b = *at++;
      if (shift < 64) value |= std::int64_t(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    if (shift < 64 && (b & 0x40)) value |= -(std::int64_t(1) << shift);
    return value;
  }
  std::string_view text() {
    const void* nul = std::memchr(at, 0, static_cast<std::size_t>(end - at));
    if (!nul) {
      bad = true;
      return {};
    }
    std::string_view s(reinterpret_cast<const char*>(at), static_cast<const unsigned char*>(nul) - at);
    at += s.size() + 1;
    return s;
  }
  void skip(std::uint64_t n) {
    if (left(n)) at += n;
  }
};

// The executable file's .debug_line section and its preferred load address.
struct LineTables {
  std::vector<unsigned char> bytes;
  std::uint64_t image_base = 0;
};

bool read_at(HANDLE file, std::uint64_t offset, void* into, DWORD size) {
  LARGE_INTEGER where;
  where.QuadPart = static_cast<LONGLONG>(offset);
  DWORD got = 0;
  return ::SetFilePointerEx(file, where, nullptr, FILE_BEGIN) && ::ReadFile(file, into, size, &got, nullptr) &&
         got == size;
}

// Section names longer than eight bytes are "/<offset>" into the COFF string
// table, which is in the file only (not in the loaded image).
LineTables load_line_tables() {
  LineTables out;
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return out;
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS64 nt{};
  if (read_at(file, 0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
      read_at(file, static_cast<std::uint64_t>(dos.e_lfanew), &nt, sizeof nt) && nt.Signature == IMAGE_NT_SIGNATURE &&
      nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    out.image_base = nt.OptionalHeader.ImageBase;
    const std::uint64_t sections = static_cast<std::uint64_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                   nt.FileHeader.SizeOfOptionalHeader;
    const std::uint64_t strings =
        nt.FileHeader.PointerToSymbolTable + std::uint64_t(nt.FileHeader.NumberOfSymbols) * 18;
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section{};
      if (!read_at(file, sections + i * sizeof section, &section, sizeof section)) break;
      char name[64] = {};
      std::memcpy(name, section.Name, 8);
      if (name[0] == '/' && nt.FileHeader.PointerToSymbolTable != 0) {
        const unsigned long offset = std::strtoul(name + 1, nullptr, 10);
        std::memset(name, 0, sizeof name);
        if (!read_at(file, strings + offset, name, sizeof name - 1)) continue;
      }
      if (std::string_view(name) != ".debug_line") continue;
      const DWORD size = section.Misc.VirtualSize ? std::min(section.Misc.VirtualSize, section.SizeOfRawData)
                                                  : section.SizeOfRawData;
      out.bytes.resize(size);
      if (!read_at(file, section.PointerToRawData, out.bytes.data(), size)) out.bytes.clear();
      break;
    }
  }
  ::CloseHandle(file);
  return out;
}

// The source line of `address` (a preferred-base address) in one unit of
// DWARF 2-4 line tables; units of other versions are skipped.
struct Row {
  std::uint64_t address = 0;
  std::uint64_t file = 1;
  std::int64_t line = 1;
};

struct Match {
  std::uint64_t address = 0;  // the closest row at or before the address
  std::string file;
  unsigned line = 0;
};

void search_unit(Reader unit, std::uint64_t address, Match& best) {
  const auto version = unit.fixed<std::uint16_t>();
  if (version < 2 || version > 4) return;
  const auto header_length = unit.fixed<std::uint32_t>();
  Reader program{unit.at + header_length, unit.end};
  if (program.at > unit.end) return;
  const auto min_length = unit.fixed<std::uint8_t>();
  if (version >= 4) unit.fixed<std::uint8_t>();  // operations per instruction: 1 on x86
  const bool default_stmt = unit.fixed<std::uint8_t>() != 0;
  const auto line_base = unit.fixed<std::int8_t>();
  const auto line_range = unit.fixed<std::uint8_t>();
  const auto opcode_base = unit.fixed<std::uint8_t>();
  if (line_range == 0 || opcode_base == 0) return;
  std::vector<std::uint8_t> lengths(opcode_base);
  for (int i = 1; i < opcode_base; ++i) lengths[i] = unit.fixed<std::uint8_t>();
  std::vector<std::string_view> dirs = {{}};
  while (!unit.bad) {
    const auto dir = unit.text();
    if (dir.empty()) break;
    dirs.push_back(dir);
  }
  std::vector<std::pair<std::string_view, std::uint64_t>> files = {{{}, 0}};
  while (!unit.bad) {
    const auto name = unit.text();
    if (name.empty()) break;
    const auto dir = unit.uleb();
    unit.uleb();
    unit.uleb();
    files.emplace_back(name, dir);
  }
  if (unit.bad) return;

  auto name_of = [&](std::uint64_t index) -> std::string {
    if (index >= files.size()) return {};
    const auto [name, dir] = files[index];
    if (name.starts_with('/') || (name.size() > 1 && name[1] == ':') || dir == 0 || dir >= dirs.size())
      return std::string(name);
    return std::string(dirs[dir]) + "/" + std::string(name);
  };

  Row row;
  bool stmt = default_stmt;
  std::optional<Row> previous;  // the last row emitted in this sequence
  auto emit = [&] {
    if (previous && previous->address <= address && address < row.address && previous->address >= best.address &&
        previous->line > 0) {
      best.address = previous->address;
      best.file = name_of(previous->file);
      best.line = static_cast<unsigned>(previous->line);
    }
    previous = row;
  };
  while (!program.bad && program.at < program.end) {
    const auto op = program.fixed<std::uint8_t>();
    if (op >= opcode_base) {
      const int adjusted = op - opcode_base;
      row.address += std::uint64_t(adjusted / line_range) * min_length;
      row.line += line_base + adjusted % line_range;
      emit();
      continue;
    }
    switch (op) {
      case 0: {
        const auto length = program.uleb();
        Reader extended{program.at, program.at + std::min<std::uint64_t>(length, program.end - program.at)};
        program.skip(length);
        const auto sub = extended.fixed<std::uint8_t>();
        if (sub == 1) {  // end of sequence
          emit();
          row = Row{};
          stmt = default_stmt;
          previous.reset();
        } else if (sub == 2) {
          row.address = length == 9 ? extended.fixed<std::uint64_t>() : extended.fixed<std::uint32_t>();
        }
        break;
      }
      case 1: emit(); break;                                                    // copy
      case 2: row.address += program.uleb() * min_length; break;               // advance pc
      case 3: row.line += program.sleb(); break;                               // advance line
      case 4: row.file = program.uleb(); break;                                // set file
      case 5: program.uleb(); break;                                           // set column
      case 6: stmt = !stmt; break;                                             // negate stmt
      case 8: row.address += std::uint64_t((255 - opcode_base) / line_range) * min_length; break;
      case 9: row.address += program.fixed<std::uint16_t>(); break;            // fixed advance pc
      default:
        for (int i = 0; i < lengths[op]; ++i) program.uleb();
    }
  }
}

std::optional<Match> find_line(const LineTables& tables, std::uint64_t address) {
  Reader all{tables.bytes.data(), tables.bytes.data() + tables.bytes.size()};
  Match best;
  while (!all.bad && all.at < all.end) {
    std::uint64_t length = all.fixed<std::uint32_t>();
    if (length == 0xFFFFFFFF) return std::nullopt;  // 64-bit DWARF: not written by this tool chain
    if (!all.left(length)) break;
    search_unit(Reader{all.at, all.at + length}, address, best);
    all.at += length;
  }
  if (best.line == 0) return std::nullopt;
  return best;
}

// Library headers (a container's bounds check) are not the throwing code.
bool is_library_source(std::string_view file) { return file.empty() || file.starts_with("/usr/"); }

std::mutex tables_mutex;

}  // namespace

std::optional<ThrowSite> throw_site_of(const std::exception_ptr& error) {
  if (!error || thrown_object_of(error) != last_throw.object) return std::nullopt;
  std::lock_guard lock(tables_mutex);
  static const LineTables tables = load_line_tables();
  if (tables.bytes.empty()) return std::nullopt;
  // Addresses in the tables are relative to the preferred base.
  const auto base = reinterpret_cast<std::uint64_t>(::GetModuleHandleW(nullptr));
  // Frame 0 is the recorder; the others are return addresses, so step back
  // into the calling instruction.
  for (int i = 1; i < last_throw.depth; ++i) {
    const auto pc = reinterpret_cast<std::uint64_t>(last_throw.frames[i]) - 1;
    if (pc < base) continue;
    auto found = find_line(tables, pc - base + tables.image_base);
    if (!found || is_library_source(found->file)) continue;
    return ThrowSite{std::move(found->file), found->line, 0};
  }
  return std::nullopt;
}

}  // namespace board::shell

extern "C" [[noreturn]] void __real___cxa_throw(void* object, void* type, void (*destroy)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  auto& last = board::shell::last_throw;
  last.object = object;
  last.depth = ::CaptureStackBackTrace(0, board::shell::kMaxThrowFrames, last.frames, nullptr);
  __real___cxa_throw(object, type, destroy);
}
#endif
