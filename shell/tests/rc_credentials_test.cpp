/*
 * Follows the RingCentral login from its JSON form through set, get and clear to a secret store,
 * and pins the exact error text of each refusal. Most tests use an in-memory store whose entries,
 * failure and calls members they read or set directly, so they can prove that a refused call wrote
 * nothing or never reached the store. The "_for" functions put a window and registered-user check
 * in front of the same three operations. The last fixture repeats the round trip against a real
 * keyring and is skipped where there is no session bus.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <string>

#include "platform/linux/keyring_store.h"
#include "fakes/test_time.h"
#include "platform/memory_secret_store.h"
#include "rc_credentials/rc_credentials.h"

namespace rozeviz {
namespace {

using platform::MemorySecretStore;
using platform::StoreFailure;

// Compared as a whole sentence, so a change of wording in the shell has to be made here too.
const std::string kNoPlace =
    "This computer has no secure place to keep the RingCentral login (on Linux that is a Secret Service such as "
    "GNOME Keyring or KWallet, running and unlocked). Nothing was saved.";
const std::string kTooLong =
    "These values are too long to store securely on this computer. Check that you pasted only the JWT and that the "
    "server address is the plain RingCentral one.";

RcCredentials sample() { return {"cid", "secret", "eyJ.jwt.sig", "https://platform.ringcentral.com"}; }

// The writer has one fixed key order, while the reader takes the keys in any order and ignores
// unknown ones such as "extra".
TEST(RcCredentials, WritesTheFourKeysCompactlyAndReadsThemBackInAnyOrder) {
  auto text = write_rc_credentials_json({"a\"b", "s", "j", ""});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"clientId":"a\"b","clientSecret":"s","jwt":"j","server":""})");
  auto back = read_stored_credentials(R"( {"server":"","jwt":"j","extra":1,"clientSecret":"s","clientId":"a\"b"} )");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (RcCredentials{"a\"b", "s", "j", ""}));
}

// Each text breaks one rule: server missing, server not a string, text after the closing brace, a
// byte that is not UTF-8, an array instead of an object, and nothing at all. The argument reader
// below does accept the array form; the stored form does not.
TEST(RcCredentials, DamagedStoredValuesReadAsNothing) {
  for (std::string bad : {std::string(R"({"clientId":"a","clientSecret":"s","jwt":"j"})"),
                          std::string(R"({"clientId":"a","clientSecret":"s","jwt":"j","server":1})"),
                          std::string(R"({"clientId":"a","clientSecret":"s","jwt":"j","server":""} x)"),
                          std::string("{\"clientId\":\"\xff\",\"clientSecret\":\"s\",\"jwt\":\"j\",\"server\":\"\"}"),
                          std::string("[\"a\",\"s\",\"j\",\"\"]"), std::string("")})
    EXPECT_FALSE(read_stored_credentials(bad)) << bad;
}

TEST(RcCredentials, ArgumentReaderNamesTheFaultWithoutQuotingAValue) {
  // The parsed value has to keep both clientId members, otherwise the reader could not report the
  // duplicate.
  auto dup = json::parse(R"({"clientId":"a","clientId":"b","clientSecret":"s","jwt":"j","server":""})");
  EXPECT_EQ(rc_credentials_from_value(*dup).error(), "duplicate field `clientId`");
  auto missing = json::parse(R"({"clientId":"a","clientSecret":"s","jwt":"j"})");
  EXPECT_EQ(rc_credentials_from_value(*missing).error(), "missing field `server`");
  auto as_array = json::parse(R"(["a","s","j",""])");
  EXPECT_EQ(*rc_credentials_from_value(*as_array), (RcCredentials{"a", "s", "j", ""}));
  auto secret_as_whole = json::parse(R"("super-secret-jwt")");
  const auto err = rc_credentials_from_value(*secret_as_whole).error();
  // npos means the text was not found. The value must not show up in the error even when the whole
  // argument is the secret.
  EXPECT_EQ(err.find("super-secret"), std::string::npos) << err;
  auto wrong = json::parse(R"({"clientId":"a","clientSecret":["top-secret"],"jwt":"j","server":""})");
  EXPECT_EQ(rc_credentials_from_value(*wrong).error().find("top-secret"), std::string::npos);
}

TEST(RcCredentials, SetGetClearAgainstTheStore) {
  MemorySecretStore store;
  RcCredentials padded{"  cid  ", "s", "j", ""};
  // Only the user id is trimmed: "  user-1 " ends up under the key "ringcentral:user-1", while the
  // padded client id is kept as given.
  ASSERT_TRUE(set_credentials(store, "  user-1 ", padded));
  ASSERT_EQ(store.entries.count("ringcentral:user-1"), 1u);
  auto got = get_credentials(store, "user-1");
  // There are two layers to check: the outer one holds an error or a result, and the inner one is
  // empty when no login is stored.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, padded);  // stored untrimmed, empty server accepted
  EXPECT_TRUE(clear_credentials(store, "user-1"));
  EXPECT_FALSE(*get_credentials(store, "user-1"));
  EXPECT_TRUE(clear_credentials(store, "user-1"));  // nothing stored is still a success
}

TEST(RcCredentials, StoredEntryWithAnExtraKeyIsRewrittenWithTheFourOnly) {
  MemorySecretStore store;
  store.entries["ringcentral:u"] = R"({"clientId":"a","clientSecret":"s","jwt":"j","server":"","old":true})";
  auto got = get_credentials(store, "u");
  ASSERT_TRUE(got && *got);
  // Reading has already dropped "old", so writing the result back leaves an entry with just the
  // four keys.
  ASSERT_TRUE(set_credentials(store, "u", **got));
  EXPECT_EQ(store.entries["ringcentral:u"], R"({"clientId":"a","clientSecret":"s","jwt":"j","server":""})");
  // 0xC3 starts a two-byte UTF-8 sequence and 0x28 cannot continue it, so the entry is damaged and
  // reads as no login stored.
  store.entries["ringcentral:u"] = "\xc3\x28";
  EXPECT_FALSE(*get_credentials(store, "u"));
}

TEST(RcCredentials, LengthLimitIs2560BytesOfJson) {
  // The JSON around an empty jwt takes 56 bytes here, so 2560 - 56 = 2504 letters fill it to the
  // limit. An 'x' needs no escaping and adds exactly one byte.
  const std::size_t overhead = write_rc_credentials_json({"a", "s", "", ""})->size();
  RcCredentials fits{"a", "s", std::string(2560 - overhead, 'x'), ""};
  ASSERT_EQ(write_rc_credentials_json(fits)->size(), 2560u);
  MemorySecretStore store;
  EXPECT_TRUE(set_credentials(store, "u", fits));
  RcCredentials over = fits;
  over.jwt += 'x';
  // Removes what the fitting save stored, so that an empty map afterwards proves the longer save
  // wrote nothing.
  store.entries.clear();
  EXPECT_EQ(set_credentials(store, "u", over).error(), kTooLong);
  EXPECT_TRUE(store.entries.empty());
}

// Two cases fail two checks at once and so fix the order: blank fields and excess length are both
// reported before a blank user id. Whitespace alone counts as blank, as " " and "\t" show.
TEST(RcCredentials, ChecksRunInTheirOrder) {
  MemorySecretStore store;
  struct Case {
    const char* name;
    std::string user;
    RcCredentials creds;
    std::string expected;
  };
  const Case cases[] = {
      {"empty jwt before the user id", "   ", {"a", "s", " ", ""}, "Client ID, Client Secret and JWT are all needed"},
      {"blank client id", "u", {"\t", "s", "j", ""}, "Client ID, Client Secret and JWT are all needed"},
      {"too long before the user id", " ", {"a", "s", std::string(3000, 'x'), ""}, kTooLong},
      {"not valid UTF-8", "u", {"a", "s", "j\xff", ""}, "Could not encode the credentials"},
      {"then the user id", " \n", sample(), "Not signed in"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_credentials(store, c.user, c.creds).error(), c.expected) << c.name;
  EXPECT_EQ(get_credentials(store, "  ").error(), "Not signed in");
  EXPECT_EQ(clear_credentials(store, "  ").error(), "Not signed in");
  // Counts the calls over all the refusals above: each was decided before the store was touched.
  EXPECT_EQ(store.calls, 0);
}

TEST(RcCredentials, StoreFailuresBecomeTheTwoSentences) {
  MemorySecretStore store;
  const std::pair<StoreFailure, std::string> table[] = {
      {StoreFailure::PlatformFailure, kNoPlace},
      {StoreFailure::NoStorageAccess, kNoPlace},
      {StoreFailure::BadAttribute, "The secure store refused the request"},
      {StoreFailure::Other, "The secure store refused the request"},
  };
  for (const auto& [failure, text] : table) {
    // The failure stays set for the three calls below, so reading, saving and clearing must all
    // translate it to the same sentence.
    store.failure = failure;
    EXPECT_EQ(get_credentials(store, "u").error(), text);
    EXPECT_EQ(set_credentials(store, "u", sample()).error(), text);
    EXPECT_EQ(clear_credentials(store, "u").error(), text);
  }
  // A name of 514 characters is refused whatever the size. With a short name the size decides:
  // 2561 is refused and 2560 passes, the same limit as for the JSON. An empty result means the
  // entry is acceptable.
  EXPECT_EQ(platform::check_entry("rozeviz", std::string(514, 'a'), 1), StoreFailure::BadAttribute);
  EXPECT_EQ(platform::check_entry("rozeviz", "ringcentral:u", 2561), StoreFailure::BadAttribute);
  EXPECT_FALSE(platform::check_entry("rozeviz", "ringcentral:u", 2560));
}

TEST(RcCredentials, OnlyTheMainWindowAndTheRegisteredUserReachTheLogin) {
  MemorySecretStore store;
  RcCredentialsAccess access;
  // Nobody registered yet: refused, and the store is never asked.
  EXPECT_EQ(set_credentials_for(access, store, "main", "u1", sample()).error(), "Not signed in");
  access.register_user("u1");
  // The id is trimmed before it is compared, so " u1 " matches the registered "u1".
  ASSERT_TRUE(set_credentials_for(access, store, "main", " u1 ", sample()));
  // The user id is the right one here, so the window name alone causes the refusal, and an empty
  // name is refused as well.
  for (const char* window : {"widget", "callprompt", ""}) {
    EXPECT_EQ(get_credentials_for(access, store, window, "u1").error(),
              "Only the main window may use the stored RingCentral login");
    EXPECT_FALSE(set_credentials_for(access, store, window, "u1", sample()));
    EXPECT_FALSE(clear_credentials_for(access, store, window, "u1"));
  }
  EXPECT_EQ(get_credentials_for(access, store, "main", "u2").error(), "Not signed in");
  EXPECT_EQ(clear_credentials_for(access, store, "main", "u2").error(), "Not signed in");
  // The field checks still come first for another user.
  EXPECT_EQ(set_credentials_for(access, store, "main", "u2", {"", "s", "j", ""}).error(),
            "Client ID, Client Secret and JWT are all needed");
  // The login of u1 is still there, so none of the refused clears above removed it.
  EXPECT_TRUE(*get_credentials_for(access, store, "main", "u1"));
  access.register_user(std::nullopt);  // signed out
  EXPECT_EQ(get_credentials_for(access, store, "main", "u1").error(), "Not signed in");
  // Signing out closes access to the entry but does not delete it.
  EXPECT_EQ(store.entries.size(), 1u);
}

TEST(RcCredentials, WipeOverwritesTheBytes) {
  std::string secret = "abcdef";
  // Six characters fit the string's inline buffer in the common standard libraries, so the bytes
  // can still be looked at after the string is emptied.
  const char* p = secret.data();
  platform::wipe(secret);
  EXPECT_TRUE(secret.empty());
  // Looks at all six bytes, because emptying a string normally overwrites just the first one with
  // the terminator.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], '\0');
}

// Against the Secret Service of the headless session (gnome-keyring in a throwaway home).
class RealKeyring : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running. Qt allows one application object per
  // process, so an existing one is reused.
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    if (!QCoreApplication::instance()) {
      // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
      // must outlast this function.
      static int argc = 1;
      static char name[] = "rozeviz_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
  }
};

TEST_F(RealKeyring, SetGetClear) {
  platform::KeyringStore store(kRcService);
  // The process id keeps runs that share a keyring from touching each other's entry.
  const std::string user = "keyring-test-" + std::to_string(QCoreApplication::applicationPid());
  ASSERT_TRUE(set_credentials(store, user, sample())) << "set";
  auto got = get_credentials(store, user);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(*got);
  EXPECT_EQ(**got, sample());
  ASSERT_TRUE(clear_credentials(store, user));
  auto after = get_credentials(store, user);
  ASSERT_TRUE(after) << after.error();
  EXPECT_FALSE(*after);
  // Clearing an entry that is already gone succeeds here just as it does with the in-memory store.
  EXPECT_TRUE(clear_credentials(store, user));
}

// Needs a locked keyring of its own, so it runs only under tests/locked_keyring.sh.
TEST_F(RealKeyring, ALockedKeyringIsNoSecurePlace) {
  if (!std::getenv("ROZEVIZ_LOCKED_KEYRING_TEST")) GTEST_SKIP() << "runs under locked_keyring.sh";
  platform::KeyringStore store(kRcService, testing::scaled(std::chrono::seconds(10)));
  EXPECT_EQ(set_credentials(store, "locked-test", sample()).error(), kNoPlace);
  auto got = get_credentials(store, "locked-test");
  // Reading a locked keyring finds nothing it may show, or is refused the same way.
  if (!got) EXPECT_EQ(got.error(), kNoPlace);
  else EXPECT_FALSE(*got);
}

}  // namespace
}  // namespace rozeviz
