// Throw sites on Windows. The linker routes every call of __cxa_throw here
// first (-Wl,--wrap=__cxa_throw; the build links the C++ runtime statically),
// which records the return addresses (CaptureStackBackTrace) and goes on to
// the runtime. When a fatal error is reported they are looked up in the
// DWARF 4 debug information of the executable's file: the line tables
// (.debug_line) and the records of inlined calls (.debug_info), so that a
// library's bounds check inlined into a board function is placed at the
// board's line. Windows' own symbol reader knows PDB files only, and mingw-w64
// writes DWARF.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "core/throw_site.hpp"
#include "core/last_throw.hpp"

namespace board::core {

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

// The executable file's debug sections that the look-up reads, and its
// preferred load address.
struct DebugSections {
  std::vector<unsigned char> line, info, abbrev, ranges;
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
DebugSections load_debug_sections() {
  DebugSections out;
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
    const std::pair<std::string_view, std::vector<unsigned char>*> wanted[] = {
        {".debug_line", &out.line}, {".debug_info", &out.info}, {".debug_abbrev", &out.abbrev},
        {".debug_ranges", &out.ranges}};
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
      for (const auto& [wanted_name, into] : wanted) {
        if (std::string_view(name) != wanted_name) continue;
        const DWORD size = section.Misc.VirtualSize ? std::min(section.Misc.VirtualSize, section.SizeOfRawData)
                                                    : section.SizeOfRawData;
        into->resize(size);
        if (!read_at(file, section.PointerToRawData, into->data(), size)) into->clear();
      }
    }
  }
  ::CloseHandle(file);
  return out;
}

// The header of one unit of DWARF 2-4 line tables: what its program needs,
// and its file names (which the records of inlined calls name by index).
struct LineUnit {
  std::uint8_t min_length = 1;
  bool default_stmt = true;
  std::int8_t line_base = 0;
  std::uint8_t line_range = 0;
  std::uint8_t opcode_base = 0;
  std::vector<std::uint8_t> lengths;
  std::vector<std::string_view> dirs;
  std::vector<std::pair<std::string_view, std::uint64_t>> files;
  Reader program{nullptr, nullptr};

  std::string name_of(std::uint64_t index) const {
    if (index >= files.size()) return {};
    const auto [name, dir] = files[index];
    if (name.starts_with('/') || (name.size() > 1 && name[1] == ':') || dir == 0 || dir >= dirs.size())
      return std::string(name);
    return std::string(dirs[dir]) + "/" + std::string(name);
  }
};

// `unit` starts after the unit's length; units of other versions give none.
std::optional<LineUnit> read_line_unit(Reader unit) {
  LineUnit out;
  const auto version = unit.fixed<std::uint16_t>();
  if (version < 2 || version > 4) return std::nullopt;
  const auto header_length = unit.fixed<std::uint32_t>();
  if (unit.bad || header_length > static_cast<std::uint64_t>(unit.end - unit.at)) return std::nullopt;
  out.program = Reader{unit.at + header_length, unit.end};
  out.min_length = unit.fixed<std::uint8_t>();
  if (version >= 4) unit.fixed<std::uint8_t>();  // operations per instruction: 1 on x86
  out.default_stmt = unit.fixed<std::uint8_t>() != 0;
  out.line_base = unit.fixed<std::int8_t>();
  out.line_range = unit.fixed<std::uint8_t>();
  out.opcode_base = unit.fixed<std::uint8_t>();
  if (out.line_range == 0 || out.opcode_base == 0) return std::nullopt;
  out.lengths.resize(out.opcode_base);
  for (int i = 1; i < out.opcode_base; ++i) out.lengths[i] = unit.fixed<std::uint8_t>();
  out.dirs = {{}};
  while (!unit.bad) {
    const auto dir = unit.text();
    if (dir.empty()) break;
    out.dirs.push_back(dir);
  }
  out.files = {{{}, 0}};
  while (!unit.bad) {
    const auto name = unit.text();
    if (name.empty()) break;
    const auto dir = unit.uleb();
    unit.uleb();
    unit.uleb();
    out.files.emplace_back(name, dir);
  }
  if (unit.bad) return std::nullopt;
  return out;
}

// The unit of line tables at `offset` in .debug_line (a unit's DW_AT_stmt_list).
std::optional<LineUnit> line_unit_at(const std::vector<unsigned char>& line, std::uint64_t offset) {
  if (offset >= line.size()) return std::nullopt;
  Reader all{line.data() + offset, line.data() + line.size()};
  const std::uint64_t length = all.fixed<std::uint32_t>();
  if (length == 0xFFFFFFFF || !all.left(length)) return std::nullopt;
  return read_line_unit(Reader{all.at, all.at + length});
}

// The source line of `address` (a preferred-base address) in one unit of
// line tables.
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

void search_unit(Reader bytes, std::uint64_t address, Match& best) {
  const auto found = read_line_unit(bytes);
  if (!found) return;
  const LineUnit& unit = *found;
  Reader program = unit.program;
  const auto min_length = unit.min_length;
  const auto line_base = unit.line_base;
  const auto line_range = unit.line_range;
  const auto opcode_base = unit.opcode_base;

  Row row;
  bool stmt = unit.default_stmt;
  std::optional<Row> previous;  // the last row emitted in this sequence
  auto emit = [&] {
    if (previous && previous->address <= address && address < row.address && previous->address >= best.address &&
        previous->line > 0) {
      best.address = previous->address;
      best.file = unit.name_of(previous->file);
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
          stmt = unit.default_stmt;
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
        for (int i = 0; i < unit.lengths[op]; ++i) program.uleb();
    }
  }
}

std::optional<Match> find_line(const DebugSections& sections, std::uint64_t address) {
  Reader all{sections.line.data(), sections.line.data() + sections.line.size()};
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

// --- the records of inlined calls (.debug_info, DWARF 2-4) ---------------------

struct Abbrev {
  std::uint64_t tag = 0;
  bool children = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> attributes;  // (attribute, form)
};

std::unordered_map<std::uint64_t, Abbrev> read_abbrevs(const std::vector<unsigned char>& bytes, std::uint64_t offset) {
  std::unordered_map<std::uint64_t, Abbrev> out;
  if (offset >= bytes.size()) return out;
  Reader r{bytes.data() + offset, bytes.data() + bytes.size()};
  while (!r.bad) {
    const auto code = r.uleb();
    if (code == 0) break;
    Abbrev abbrev;
    abbrev.tag = r.uleb();
    abbrev.children = r.fixed<std::uint8_t>() != 0;
    while (!r.bad) {
      const auto attribute = r.uleb();
      const auto form = r.uleb();
      if (attribute == 0 && form == 0) break;
      abbrev.attributes.emplace_back(attribute, form);
    }
    out.emplace(code, std::move(abbrev));
  }
  return out;
}

// One attribute's value: a number for the address, constant, reference and
// offset forms; strings and blocks are skipped. False on a form it does not know.
bool read_form(Reader& r, std::uint64_t form, std::uint8_t address_size, std::uint16_t version, std::uint64_t& value) {
  value = 0;
  switch (form) {
    case 0x01: value = address_size == 8 ? r.fixed<std::uint64_t>() : r.fixed<std::uint32_t>(); break;  // addr
    case 0x03: r.skip(r.fixed<std::uint16_t>()); break;                                                 // block2
    case 0x04: r.skip(r.fixed<std::uint32_t>()); break;                                                 // block4
    case 0x05: value = r.fixed<std::uint16_t>(); break;                                                 // data2
    case 0x06: value = r.fixed<std::uint32_t>(); break;                                                 // data4
    case 0x07: value = r.fixed<std::uint64_t>(); break;                                                 // data8
    case 0x08: r.text(); break;                                                                         // string
    case 0x09: case 0x18: r.skip(r.uleb()); break;                                                      // block, exprloc
    case 0x0a: r.skip(r.fixed<std::uint8_t>()); break;                                                  // block1
    case 0x0b: case 0x0c: case 0x11: value = r.fixed<std::uint8_t>(); break;                            // data1, flag, ref1
    case 0x0d: value = static_cast<std::uint64_t>(r.sleb()); break;                                     // sdata
    case 0x0f: case 0x15: value = r.uleb(); break;                                                      // udata, ref_udata
    case 0x10:                                                                                          // ref_addr
      value = version == 2 && address_size == 8 ? r.fixed<std::uint64_t>() : r.fixed<std::uint32_t>();
      break;
    case 0x12: value = r.fixed<std::uint16_t>(); break;                                                 // ref2
    case 0x0e: case 0x13: case 0x17: case 0x1f20: case 0x1f21:  // strp, ref4, sec_offset, GNU alt forms
      value = r.fixed<std::uint32_t>();
      break;
    case 0x14: case 0x20: value = r.fixed<std::uint64_t>(); break;                                      // ref8, ref_sig8
    case 0x16: return read_form(r, r.uleb(), address_size, version, value);                             // indirect
    case 0x19: value = 1; break;                                                                        // flag_present
    default: return false;
  }
  return !r.bad;
}

// Whether a DIE's addresses hold `address`: low_pc with high_pc (an address, or
// a length in a constant form), or a list in .debug_ranges from the unit's base.
struct Extent {
  std::optional<std::uint64_t> low, high, ranges;
  bool high_is_length = false;
};

bool covers(const Extent& e, std::uint64_t address, std::uint64_t base, std::uint8_t address_size,
            const std::vector<unsigned char>& ranges) {
  if (e.low && e.high) {
    const std::uint64_t high = e.high_is_length ? *e.low + *e.high : *e.high;
    return *e.low <= address && address < high;
  }
  if (!e.ranges || *e.ranges >= ranges.size()) return false;
  Reader r{ranges.data() + *e.ranges, ranges.data() + ranges.size()};
  const std::uint64_t largest = address_size == 8 ? ~std::uint64_t(0) : 0xFFFFFFFFu;
  while (!r.bad) {
    const std::uint64_t begin = address_size == 8 ? r.fixed<std::uint64_t>() : r.fixed<std::uint32_t>();
    const std::uint64_t end = address_size == 8 ? r.fixed<std::uint64_t>() : r.fixed<std::uint32_t>();
    if (r.bad || (begin == 0 && end == 0)) break;
    if (begin == largest) {
      base = end;
      continue;
    }
    if (base + begin <= address && address < base + end) return true;
  }
  return false;
}

struct CallSite {
  std::string file;
  unsigned line = 0;
};

// The calls inlined at `address`, innermost first: where each inlined
// function was called from. Empty when no unit holds the address.
std::vector<CallSite> inlined_calls_at(const DebugSections& sections, std::uint64_t address) {
  constexpr std::uint64_t kCompileUnit = 0x11, kInlinedSubroutine = 0x1d;
  constexpr std::uint64_t kStmtList = 0x10, kLowPc = 0x11, kHighPc = 0x12, kRanges = 0x55, kCallFile = 0x58,
                          kCallLine = 0x59;
  Reader all{sections.info.data(), sections.info.data() + sections.info.size()};
  while (!all.bad && all.at < all.end) {
    const std::uint64_t length = all.fixed<std::uint32_t>();
    if (length == 0xFFFFFFFF || !all.left(length)) break;
    Reader unit{all.at, all.at + length};
    all.at += length;
    const auto version = unit.fixed<std::uint16_t>();
    if (version < 2 || version > 4) continue;
    const auto abbrev_offset = unit.fixed<std::uint32_t>();
    const auto address_size = unit.fixed<std::uint8_t>();
    if (unit.bad || (address_size != 4 && address_size != 8)) continue;
    const auto abbrevs = read_abbrevs(sections.abbrev, abbrev_offset);

    std::uint64_t base = 0;
    std::optional<std::uint64_t> stmt_list;
    std::vector<std::pair<int, std::pair<std::uint64_t, std::uint64_t>>> hits;  // (depth, (file, line))
    int depth = 0;
    bool in_unit = false;
    while (!unit.bad && unit.at < unit.end) {
      const auto code = unit.uleb();
      if (code == 0) {
        if (--depth <= 0) break;
        continue;
      }
      const auto abbrev = abbrevs.find(code);
      if (abbrev == abbrevs.end()) break;
      Extent extent;
      std::uint64_t call_file = 0, call_line = 0;
      bool known = true;
      for (const auto& [attribute, form] : abbrev->second.attributes) {
        std::uint64_t value = 0;
        if (!read_form(unit, form, address_size, version, value)) {
          known = false;
          break;
        }
        switch (attribute) {
          case kLowPc: extent.low = value; break;
          case kHighPc:
            extent.high = value;
            extent.high_is_length = form != 0x01;
            break;
          case kRanges: extent.ranges = value; break;
          case kCallFile: call_file = value; break;
          case kCallLine: call_line = value; break;
          case kStmtList: stmt_list = value; break;
        }
      }
      if (!known) break;
      if (abbrev->second.tag == kCompileUnit && depth == 0) {
        base = extent.low.value_or(0);
        in_unit = covers(extent, address, base, address_size, sections.ranges);
        if (!in_unit) break;
      } else if (abbrev->second.tag == kInlinedSubroutine && call_line > 0 &&
                 covers(extent, address, base, address_size, sections.ranges)) {
        hits.push_back({depth, {call_file, call_line}});
      }
      if (abbrev->second.children) ++depth;
      else if (depth == 0) break;  // a unit without children
    }
    if (!in_unit) continue;
    std::vector<CallSite> out;
    const auto files = stmt_list ? line_unit_at(sections.line, *stmt_list) : std::nullopt;
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [hit_depth, at] : hits)
      out.push_back({files ? files->name_of(at.first) : std::string(), static_cast<unsigned>(at.second)});
    return out;
  }
  return {};
}

std::mutex tables_mutex;

}  // namespace

std::optional<ThrowSite> throw_site_of(const std::exception_ptr& error) {
  if (!error || thrown_object_of(error) != last_throw.object) return std::nullopt;
  std::lock_guard lock(tables_mutex);
  static const DebugSections sections = load_debug_sections();
  if (sections.line.empty()) return std::nullopt;
  // Addresses in the tables are relative to the preferred base.
  const auto base = reinterpret_cast<std::uint64_t>(::GetModuleHandleW(nullptr));
  // Frame 0 is the recorder; the others are return addresses, so step back
  // into the calling instruction. Each frame's line is the innermost code's;
  // when that is a library function inlined into ours, the calls it was
  // inlined through name our line, innermost first.
  for (int i = 1; i < last_throw.depth; ++i) {
    const auto pc = reinterpret_cast<std::uint64_t>(last_throw.frames[i]) - 1;
    if (pc < base) continue;
    const std::uint64_t address = pc - base + sections.image_base;
    auto found = find_line(sections, address);
    if (!found) continue;
    if (is_own_source(found->file)) return ThrowSite{std::move(found->file), found->line, 0};
    for (auto& call : inlined_calls_at(sections, address))
      if (is_own_source(call.file)) return ThrowSite{std::move(call.file), call.line, 0};
  }
  return std::nullopt;
}

}  // namespace board::core

extern "C" [[noreturn]] void __real___cxa_throw(void* object, void* type, void (*destroy)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  auto& last = board::core::last_throw;
  last.object = object;
  last.depth = ::CaptureStackBackTrace(0, board::core::kMaxThrowFrames, last.frames, nullptr);
  __real___cxa_throw(object, type, destroy);
}
#endif
