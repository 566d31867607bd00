// Minisign's public-key and signature files: any bytes are read or refused, and nothing
// but the one real signature (its lines as minisign wrote them, or with other untrusted
// comments) verifies the test package under the test key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "updater/minisign.h"

using namespace rozeviz::updater;

namespace {

std::string fixture(const char* name) {
  std::ifstream in(std::string(ROZEVIZ_MINISIGN_FIXTURES) + "/" + name, std::ios::binary);
  if (!in) std::abort();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Known {
  MinisignPublicKey key;
  MinisignSignature signature;
  std::string package;
};

const Known& known() {
  static const Known k = [] {
    Known out;
    auto key = parse_public_key_file(fixture("good.pub"));
    auto sig = parse_signature_file(fixture("package.minisig"));
    if (!key || !sig) std::abort();
    out.key = *key;
    out.signature = *sig;
    out.package = fixture("package.bin");
    return out;
  }();
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Known& k = known();

  (void)parse_public_key_file(text);
  (void)parse_public_key_base64(text);

  auto sig = parse_signature_file(text);
  auto package = std::span(reinterpret_cast<const std::uint8_t*>(k.package.data()), k.package.size());
  auto verified = verify_minisign(k.key, text, package);
  if (verified) {
    FUZZ_CHECK(sig.has_value());
    FUZZ_CHECK(sig->algorithm == "ED");
    FUZZ_CHECK(sig->key_id == k.signature.key_id);
    FUZZ_CHECK(sig->signature == k.signature.signature);
    FUZZ_CHECK(sig->trusted_comment == k.signature.trusted_comment);
    FUZZ_CHECK(sig->global_signature == k.signature.global_signature);
  } else {
    FUZZ_CHECK(!verified.error().empty());
  }
  // The same file never verifies other bytes.
  const std::uint8_t other[] = {'x'};
  FUZZ_CHECK(!verify_minisign(k.key, text, other));
  return 0;
}
