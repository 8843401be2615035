// SPDX-License-Identifier: MIT
// Any bytes at all from the terminal, split into reads anywhere: the character decoder, the
// report filter and the key decoder never fail, every report put in whole is taken out, and a
// byte the locale cannot read never takes a key with it.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {

using slope::platform::terminal::CharacterDecoder;
using Encoding = CharacterDecoder::Encoding;
using slope::platform::terminal::RawKey;
using slope::platform::terminal::ReplyFilter;

std::vector<RawKey> bytes_of(std::string_view text) {
  std::vector<RawKey> reads;
  for (const char c : text) reads.push_back({static_cast<unsigned char>(c), false});
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte says where the input is split into reads and how its characters are read (by
  // the decoder's own UTF-8 or the C library's); the rest is what the terminal sent.
  const std::size_t split = data[0] & 0x7F;
  const Encoding encoding = (data[0] & 0x80) != 0 ? Encoding::utf8 : Encoding::locale;
  const std::string_view sent(reinterpret_cast<const char*>(data + 1), size - 1);
  CharacterDecoder characters(encoding);
  CharacterDecoder other(encoding == Encoding::utf8 ? Encoding::locale : Encoding::utf8);
  ReplyFilter replies;
  std::vector<RawKey> keys;
  for (std::size_t at = 0; at < sent.size(); at += split + 1) {
    const auto reads = bytes_of(sent.substr(at, split + 1));
    const auto decoded = characters.characters_of(reads);
    if (decoded.size() > reads.size()) std::abort();
    // The two readings of UTF-8 agree, but for the old sequences past U+10FFFF that the C
    // library still reads, of which no key is made.
    auto mine = decoded;
    auto theirs = other.characters_of(reads);
    for (auto* list : {&mine, &theirs}) {
      std::erase_if(*list, [](const RawKey& k) { return k.code > 0x10FFFF; });
    }
    if (mine != theirs) std::abort();
    const auto passed = replies.keys_of(decoded);
    keys.insert(keys.end(), passed.begin(), passed.end());
    slope::platform::terminal::decode_keys(passed);
  }
  // A whole report sent between two keys leaves just the two keys.
  CharacterDecoder characters_again(encoding);
  ReplyFilter replies_again;
  const std::string_view report = "\x1b[12;40R";
  const auto around = bytes_of(std::string("Y") + std::string(report) + "N");
  const auto through = replies_again.keys_of(characters_again.characters_of(around));
  if (through != bytes_of("YN")) std::abort();
  // Every key typed after the input comes through once the input's reports are whole.
  const auto last = replies.keys_of(characters.characters_of(bytes_of("\x07\x1b\\\r")));
  bool enter = false;
  for (const RawKey& key : last) enter = enter || (!key.is_function_key && key.code == '\r');
  if (!enter) std::abort();
  return 0;
}
