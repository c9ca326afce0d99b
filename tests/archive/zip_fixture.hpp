#pragma once

// Builds ZIP archives for tests with libzip's writer (any entry name, method and mode) or Python's
// zipfile (data descriptors, entries left out of the central directory), and patches their bytes
// to make the faults libzip would refuse to write.

#include <bzlib.h>
#include <zip.h>
#include <zlib.h>

#include "support/temp_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace launcher::testing {

struct ZipEntrySpec {
  std::string name;  // a name ending with "/" is a folder entry
  std::string content;
  std::int32_t method = ZIP_CM_DEFLATE;
  unsigned unix_mode = 0644;
};

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
  int code = 0;
  // libzip takes file names as UTF-8 on every system.
  zip_t* archive = zip_open(reinterpret_cast<const char*>(path.u8string().c_str()),
                            ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr)
    throw std::runtime_error("zip_open failed");
  for (const auto& entry : entries) {
    zip_source_t* source =
        zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0)
      throw std::runtime_error("zip_file_add failed: " + entry.name);
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    const unsigned type = folder ? 0040000u : 0100000u;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             folder ? ZIP_CM_STORE : entry.method, 1);  // fastest level
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (type | entry.unix_mode) << 16);
  }
  if (zip_close(archive) != 0)
    throw std::runtime_error("zip_close failed");
}

// Replaces every occurrence of `from` by `to` (same length) in the file's bytes.
inline void patch_bytes(const std::filesystem::path& path, const std::string& from,
                        const std::string& to) {
  auto bytes = read_file(path);
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, to.size(), to);
  }
  write_file(path, bytes);
}

// Replaces the first occurrence of `from` by `to` (same length): in an archive, the local header's
// copy of a name comes before the central directory's.
inline void patch_first_bytes(const std::filesystem::path& path, const std::string& from,
                              const std::string& to) {
  auto bytes = read_file(path);
  if (const auto at = bytes.find(from); at != std::string::npos)
    bytes.replace(at, to.size(), to);
  write_file(path, bytes);
}

// Which headers of an entry a patch changes.
enum class Headers { Both, LocalOnly, CentralOnly };

// Overwrites a little-endian field of the entry named `name` in its local and central headers.
inline void patch_header_field(const std::filesystem::path& path, const std::string& name,
                               std::size_t local_offset, std::size_t central_offset,
                               std::uint32_t value, std::size_t width,
                               Headers which = Headers::Both) {
  auto bytes = read_file(path);
  auto set = [&](std::size_t at) {
    for (std::size_t i = 0; i < width; ++i)
      bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, name.size(), name) == 0) {
      if (which != Headers::CentralOnly)
        set(at + local_offset);
    } else if (bytes.compare(at, 4, "PK\x01\x02") == 0 &&
               bytes.compare(at + 46, name.size(), name) == 0) {
      if (which != Headers::LocalOnly)
        set(at + central_offset);
    }
  }
  write_file(path, bytes);
}

inline void patch_method(const std::filesystem::path& path, const std::string& name,
                         std::uint16_t method) {
  patch_header_field(path, name, 8, 10, method, 2);
}

inline void patch_crc(const std::filesystem::path& path, const std::string& name, std::uint32_t crc,
                      Headers which = Headers::Both) {
  patch_header_field(path, name, 14, 16, crc, 4, which);
}

struct PythonZipOptions {
  // Written as to a pipe: every entry's sizes and CRC-32 follow its data in a descriptor.
  bool descriptors = false;
  // ZIP64 extra fields in the local headers, and 8-byte sizes in the descriptors.
  bool zip64 = false;
  // Entries whose local header and data are written but that the central directory leaves out.
  std::vector<std::string> left_out_of_directory;
};

// Writes an archive with Python's zipfile (python3 is a build dependency). Each entry's method is
// ZIP_CM_STORE, ZIP_CM_DEFLATE or ZIP_CM_BZIP2; names ending with "/" are folders.
inline void write_zip_with_python(const std::filesystem::path& path,
                                  const std::vector<ZipEntrySpec>& entries,
                                  const PythonZipOptions& options = {}) {
  const auto work = path.parent_path() / (path.filename().string() + ".parts");
  std::filesystem::create_directories(work);
  std::string manifest;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto part = work / std::to_string(i);
    write_file(part, entries[i].content);
    bool left_out = false;
    for (const auto& name : options.left_out_of_directory)
      left_out = left_out || name == entries[i].name;
    manifest += std::to_string(entries[i].method) + "\t" + std::to_string(entries[i].unix_mode) +
                "\t" + (left_out ? "1" : "0") + "\t" + part.string() + "\t" + entries[i].name +
                "\n";
  }
  write_file(work / "manifest", manifest);
  const std::string script = R"(
import sys, zipfile
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
out, manifest = sys.argv[1], sys.argv[2]
descriptors, zip64 = sys.argv[3] == '1', sys.argv[4] == '1'
with open(out, 'wb') as f:
    z = zipfile.ZipFile(Pipe(f) if descriptors else f, 'w')
    left_out = []
    for line in open(manifest, encoding='utf-8').read().splitlines():
        method, mode, leave, part, name = line.split('	', 4)
        info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
        folder = name.endswith('/')
        info.compress_type = zipfile.ZIP_STORED if folder else int(method)
        info.external_attr = ((0o40000 if folder else 0o100000) | int(mode)) << 16
        data = open(part, 'rb').read()
        if folder:
            z.writestr(info, data)
        else:
            with z.open(info, 'w', force_zip64=zip64) as w: w.write(data)
        if leave == '1': left_out.append(z.filelist[-1])
    for info in left_out:
        z.filelist.remove(info)
        del z.NameToInfo[info.filename]
    z.close()
)";
  write_file(work / "write.py", script);
  const auto command = "python3 '" + (work / "write.py").string() + "' '" + path.string() + "' '" +
                       (work / "manifest").string() + "' " + (options.descriptors ? "1 " : "0 ") +
                       (options.zip64 ? "1" : "0");
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("python3 could not write " + path.string());
  std::filesystem::remove_all(work);
}

// Bytes that deflate only a little, like the binaries of a real deployment.
inline std::string semi_random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((random() % 4 == 0) ? random() : 'a' + i % 7);
  }
  return bytes;
}

// An entry written byte for byte as given, for archives that no writer makes: the data comes
// already compressed, and every header announces `size` and `crc`, whatever the data holds.
struct RawEntrySpec {
  std::string name;
  std::uint16_t method = ZIP_CM_STORE;
  std::string data;  // as stored: compressed for Deflate and BZIP2
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool descriptor = false;  // the sizes and CRC-32 follow the data; the local header has zeros
  // 8: the descriptor's sizes take 8 bytes, though the local header has no ZIP64 field, and the
  // central record gives its sizes and offset in one (yazl's forceZip64Format).
  int descriptor_width = 4;
  // The method the local header names, when it differs from the central record's.
  std::optional<std::uint16_t> local_method;
};

// The bytes of an archive of such entries (no ZIP64 end record: every size below 4 GiB).
inline std::string raw_zip(const std::vector<RawEntrySpec>& entries) {
  std::string out;
  auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out.push_back(static_cast<char>(value >> (8 * i)));
  };
  std::vector<std::uint64_t> offsets;
  for (const auto& e : entries) {
    offsets.push_back(out.size());
    const bool d = e.descriptor;
    put(0x04034b50, 4);
    put(20, 2);
    put(d ? 8 : 0, 2);
    put(e.local_method.value_or(e.method), 2);
    put(0, 4);  // time and date
    put(d ? 0 : e.crc, 4);
    put(d ? 0 : e.data.size(), 4);
    put(d ? 0 : e.size, 4);
    put(e.name.size(), 2);
    put(0, 2);
    out += e.name;
    out += e.data;
    if (d) {
      put(0x08074b50, 4);
      put(e.crc, 4);
      put(e.data.size(), e.descriptor_width);
      put(e.size, e.descriptor_width);
    }
  }
  const std::uint64_t central = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    const bool zip64 = e.descriptor_width == 8;
    put(0x02014b50, 4);
    put(0x0314, 2);  // made on Unix
    put(zip64 ? 45 : 20, 2);
    put(e.descriptor ? 8 : 0, 2);
    put(e.method, 2);
    put(0, 4);
    put(e.crc, 4);
    put(zip64 ? 0xffffffff : e.data.size(), 4);
    put(zip64 ? 0xffffffff : e.size, 4);
    put(e.name.size(), 2);
    put(zip64 ? 28 : 0, 2);  // extra field
    put(0, 2);               // comment
    put(0, 2);               // disk
    put(0, 2);               // internal attributes
    put(std::uint64_t{0100644} << 16, 4);
    put(zip64 ? 0xffffffff : offsets[i], 4);
    out += e.name;
    if (zip64) {
      put(0x0001, 2);
      put(24, 2);
      put(e.size, 8);
      put(e.data.size(), 8);
      put(offsets[i], 8);
    }
  }
  const std::uint64_t central_size = out.size() - central;
  put(0x06054b50, 4);
  put(0, 4);
  put(entries.size(), 2);
  put(entries.size(), 2);
  put(central_size, 4);
  put(central, 4);
  put(0, 2);
  return out;
}

// The fields of an end-of-central-directory record, by their offset in it and their width.
struct EndField {
  std::size_t at;
  std::size_t width;
};
inline constexpr EndField kEndDisk{4, 2};
inline constexpr EndField kEndDirectoryDisk{6, 2};
inline constexpr EndField kEndDiskEntries{8, 2};
inline constexpr EndField kEndEntries{10, 2};
inline constexpr EndField kEndDirectorySize{12, 4};
inline constexpr EndField kEndDirectoryOffset{16, 4};

// The archive `zip` (whose end record closes it, without a comment) with the `marked` fields of
// its end record set to all ones, as ZIP64 writers leave them; with `locator`, a ZIP64 end record
// and its locator before it hold the real values.
inline std::string with_zip64_end(std::string zip, const std::vector<EndField>& marked,
                                  bool locator = true) {
  const std::size_t end_at = zip.size() - 22;
  if (zip.compare(end_at, 4, "PK\x05\x06") != 0)
    throw std::runtime_error("with_zip64_end takes an archive without a comment");
  auto field = [&](std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
      value = value << 8 | static_cast<unsigned char>(zip[end_at + at + i]);
    return value;
  };
  std::string end = zip.substr(end_at);
  for (const auto& f : marked)
    end.replace(f.at, f.width, std::string(f.width, '\xff'));
  std::string records;
  auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      records.push_back(static_cast<char>(value >> (8 * i)));
  };
  if (locator) {
    put(0x06064b50, 4);
    put(44, 8);  // the size of the rest of the record
    put(45, 2);  // made by
    put(45, 2);  // needed
    put(field(4, 2), 4);
    put(field(6, 2), 4);
    put(field(8, 2), 8);
    put(field(10, 2), 8);
    put(field(12, 4), 8);
    put(field(16, 4), 8);
    put(0x07064b50, 4);
    put(0, 4);  // the disk of the ZIP64 end record
    put(end_at, 8);
    put(1, 4);  // disks in all
  }
  zip.resize(end_at);
  return zip + records + end;
}

// `plain` as raw Deflate data, as a ZIP entry holds it.
inline std::string raw_deflate(const std::string& plain) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END)
    throw std::runtime_error("deflate failed");
  return out;
}

inline std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Raw Deflate data that inflates to `mebibytes` MiB of zeros, about a thousandth of that: one
// MiB compressed and flushed to a byte boundary, repeated (its matches only ever look back at
// zeros), then an empty last block.
inline std::string deflated_zeros(std::size_t mebibytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string zeros(std::size_t{1} << 20, '\0');
  std::string one(zeros.size(), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
  stream.avail_in = static_cast<uInt>(zeros.size());
  stream.next_out = reinterpret_cast<Bytef*>(one.data());
  stream.avail_out = static_cast<uInt>(one.size());
  deflate(&stream, Z_SYNC_FLUSH);
  one.resize(one.size() - stream.avail_out);
  deflateEnd(&stream);
  std::string data;
  for (std::size_t i = 0; i < mebibytes; ++i)
    data += one;
  return data + std::string("\x03\x00", 2);
}

// BZIP2 data of `blocks` blocks that decode to 1,000,000 zeros each: one block made by libbz2,
// repeated bit for bit, with the stream's combined CRC to match.
inline std::string bzip2_zeros(std::size_t blocks) {
  std::string zeros(1'000'000, '\0');
  std::string one(1000, '\0');
  auto length = static_cast<unsigned>(one.size());
  if (BZ2_bzBuffToBuffCompress(one.data(), &length, zeros.data(),
                               static_cast<unsigned>(zeros.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  one.resize(length);
  auto bit = [&](std::size_t at) {
    return (static_cast<unsigned char>(one[at / 8]) >> (7 - at % 8)) & 1;
  };
  auto bits = [&](std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
      value = value << 1 | bit(at + i);
    return value;
  };
  // The block runs from after "BZh9" to the end-of-stream marker, which padding follows.
  std::size_t end = one.size() * 8 - 80;
  while (bits(end, 48) != 0x177245385090)
    --end;
  const auto block_crc = static_cast<std::uint32_t>(bits(32 + 48, 32));
  std::string out = "BZh9";
  std::size_t filled = 32;
  auto put = [&](std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, ++filled) {
      if (filled % 8 == 0)
        out.push_back('\0');
      if ((value >> i) & 1)
        out.back() = static_cast<char>(out.back() | (0x80 >> (filled % 8)));
    }
  };
  std::uint32_t combined = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t at = 32; at < end; ++at)
      put(bit(at), 1);
    combined = (combined << 1 | combined >> 31) ^ block_crc;
  }
  put(0x177245385090, 48);
  put(combined, 32);
  return out;
}

// 1000 letters, no two neighbours equal: a text that bzip2_randomised() takes.
inline std::string letters_without_runs() {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += static_cast<char>('a' + i * 7 % 26);
  return text;
}

// BZIP2 data of one randomised block, as bzip2 0.9.0 could write it: before its run-length step is
// undone, a reader flips the lowest bit of the bytes that the format's table of random numbers
// points at (the table starts 619, 720: the 618th byte, then the 1338th). Made from libbz2's block
// of `plain` with its 618th byte flipped beforehand, the randomised bit set and both CRCs made
// those of `plain`. `plain` holds 618 to 1337 bytes, so that one byte is flipped, and no run of
// four equal bytes (flipped or not), so that the run-length step leaves it as it is.
inline std::string bzip2_randomised(const std::string& plain) {
  if (plain.size() < 618 || plain.size() > 1337)
    throw std::runtime_error("bzip2_randomised takes 618 to 1337 bytes");
  std::string flipped = plain;
  flipped[617] = static_cast<char>(flipped[617] ^ 1);
  std::string out(flipped.size() + 1024, '\0');
  auto length = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, flipped.data(),
                               static_cast<unsigned>(flipped.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  out.resize(length);
  // bzip2's CRC-32: polynomial 0x04C11DB7, most significant bit first.
  std::uint32_t crc = 0xffffffff;
  for (const char byte : plain) {
    crc ^= std::uint32_t{static_cast<unsigned char>(byte)} << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  crc = ~crc;
  auto bits = [&](std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i, ++at)
      value = value << 1 | ((static_cast<unsigned char>(out[at / 8]) >> (7 - at % 8)) & 1);
    return value;
  };
  auto put = [&](std::size_t at, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, ++at) {
      const auto mask = static_cast<unsigned char>(0x80 >> (at % 8));
      const auto byte = static_cast<unsigned char>(out[at / 8]);
      out[at / 8] = static_cast<char>(((value >> i) & 1) != 0 ? byte | mask : byte & ~mask);
    }
  };
  // "BZh9", the block marker, the block's CRC, then its randomised bit.
  put(32 + 48, crc, 32);
  put(32 + 48 + 32, 1, 1);
  // The stream's CRC follows the end-of-stream marker; of one block, it is the block's CRC.
  std::size_t end = out.size() * 8 - 80;
  while (bits(end, 48) != 0x177245385090)
    --end;
  put(end + 48, crc, 32);
  return out;
}

}  // namespace launcher::testing
