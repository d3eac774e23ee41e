#include "core/client-protocol/endpoints_document.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

constexpr std::string_view kPinZero = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
constexpr std::string_view kPinOne = "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=";

// The parts of a document; each is JSON text placed as it stands.
struct Doc {
  std::string serial = "7";
  std::string issued_at = "1700000000";
  std::string ttl = "600";
  std::string pins = "[\"" + std::string(kPinZero) + "\",\"" + std::string(kPinOne) + "\"]";
  std::string prod =
      R"({"api_origin":"https://api.alpha.beta","released_build":"1234",
          "hosts":[{"pinned":false,"host":"files.alpha.beta","port":8443},
                   {"pinned":false,"host":"files.alpha.beta"}],
          "host_suffixes":[{"pinned":true,"suffix":".media.beta"}]})";
  std::string dev = R"({"api_origin":"https://api.dev.beta","hosts":[],"host_suffixes":[]})";
  std::string alpha = R"({"api_origin":"https://api.alpha2.beta","hosts":[],"host_suffixes":[]})";

  std::string text() const {
    std::string out = "{";
    if (!serial.empty()) out += "\"serial\":" + serial + ",";
    if (!issued_at.empty()) out += "\"issued_at\":" + issued_at + ",";
    if (!ttl.empty()) out += "\"ttl_s\":" + ttl + ",";
    out += "\"pinned_ca_spki_sha256\":" + pins + ",";
    out += "\"unknown\":{\"ttl_s\":1.5,\"x\":[-1,2e9]},";
    out += "\"environments\":{\"prod\":" + prod + ",\"dev\":" + dev + ",\"alpha\":" + alpha + "}}";
    return out;
  }
};

std::string env(std::string_view origin, std::string_view hosts, std::string_view suffixes,
                std::string_view extra = "") {
  return "{\"api_origin\":\"" + std::string(origin) + "\",\"hosts\":" + std::string(hosts) +
         ",\"host_suffixes\":" + std::string(suffixes) + std::string(extra) + "}";
}

TEST(EndpointsDocument, ReadsAValidDocument) {
  const auto doc = BackendEndpoints::from_json(Doc{}.text());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->serial, 7u);
  EXPECT_EQ(doc->ttl_s, 600);
  EXPECT_EQ(doc->prod.api_origin(), "https://api.alpha.beta");
  EXPECT_EQ(doc->prod.api_host(), "api.alpha.beta");
  ASSERT_EQ(doc->prod.hosts().size(), 1u);
  EXPECT_EQ(doc->prod.hosts().at("files.alpha.beta"), (AdmittedHost{false, {443, 8443}}));
  EXPECT_EQ(doc->prod.host_suffixes().at("media.beta"), (AdmittedHost{true, {443}}));
  ASSERT_TRUE(doc->prod.pins());
  EXPECT_EQ(doc->prod.pins()->size(), 2u);
  // One pin object shared by the three environments.
  EXPECT_EQ(doc->prod.pins(), doc->dev.pins());
  EXPECT_EQ(doc->dev.pins(), doc->alpha.pins());
  EXPECT_EQ(&doc->environment(2), &doc->alpha);
  EXPECT_FALSE(doc->prod.is_open());
}

TEST(EndpointsDocument, TopLevelLimits) {
  struct Case {
    const char* what;
    Doc doc;
    bool accepted;
  };
  const auto with = [](auto change) {
    Doc d;
    change(d);
    return d;
  };
  const Case cases[] = {
      {"ttl 59", with([](Doc& d) { d.ttl = "59"; }), false},
      {"ttl 60", with([](Doc& d) { d.ttl = "60"; }), true},
      {"ttl 3600", with([](Doc& d) { d.ttl = "3600"; }), true},
      {"ttl 3601", with([](Doc& d) { d.ttl = "3601"; }), false},
      {"ttl 3600.0", with([](Doc& d) { d.ttl = "3600.0"; }), false},
      {"ttl 36e2", with([](Doc& d) { d.ttl = "36e2"; }), false},
      {"ttl text", with([](Doc& d) { d.ttl = "\"600\""; }), false},
      {"serial 0", with([](Doc& d) { d.serial = "0"; }), false},
      {"serial max", with([](Doc& d) { d.serial = "9007199254740991"; }), true},
      {"serial max+1", with([](Doc& d) { d.serial = "9007199254740992"; }), false},
      {"serial -0", with([](Doc& d) { d.serial = "-0"; }), false},
      {"serial missing", with([](Doc& d) { d.serial.clear(); }), false},
      {"issued_at 0", with([](Doc& d) { d.issued_at = "0"; }), true},
      {"issued_at missing", with([](Doc& d) { d.issued_at.clear(); }), false},
      {"issued_at negative", with([](Doc& d) { d.issued_at = "-1"; }), false},
      {"pins empty", with([](Doc& d) { d.pins = "[]"; }), false},
      {"pins unpadded",
       with([](Doc& d) { d.pins = "[\"" + std::string(kPinZero.substr(0, 43)) + "\"]"; }), false},
      {"pins twice",
       with([](Doc& d) { d.pins = "[\"" + std::string(kPinOne) + "\",\"" + std::string(kPinOne) + "\"]"; }),
       false},
      {"pins non-canonical",
       with([](Doc& d) { d.pins = "[\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB=\"]"; }), false},
      {"pins 31 bytes", with([](Doc& d) { d.pins = "[\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\"]"; }),
       false},
      {"pins not text", with([](Doc& d) { d.pins = "[1]"; }), false},
      {"pins object", with([](Doc& d) { d.pins = "{}"; }), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackendEndpoints::from_json(c.doc.text()).has_value(), c.accepted) << c.what;
  }
}

TEST(EndpointsDocument, SixteenPinsPassSeventeenRefuse) {
  const auto pins = [](int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
      std::vector<std::uint8_t> bytes(32, static_cast<std::uint8_t>(i));
      // Base64 of 32 equal bytes b: the pattern of 3-byte groups repeats.
      static constexpr std::string_view kAlphabet =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::string text;
      for (std::size_t k = 0; k + 3 <= 30; k += 3) {
        const std::uint32_t g = (bytes[k] << 16) | (bytes[k + 1] << 8) | bytes[k + 2];
        for (int s = 18; s >= 0; s -= 6) text += kAlphabet[(g >> s) & 63];
      }
      const std::uint32_t g = (bytes[30] << 16) | (bytes[31] << 8);
      text += kAlphabet[(g >> 18) & 63];
      text += kAlphabet[(g >> 12) & 63];
      text += kAlphabet[(g >> 6) & 63];
      text += '=';
      out += (i ? ",\"" : "\"") + text + "\"";
    }
    return out + "]";
  };
  Doc d;
  d.pins = pins(16);
  EXPECT_TRUE(BackendEndpoints::from_json(d.text()));
  d.pins = pins(17);
  EXPECT_FALSE(BackendEndpoints::from_json(d.text()));
}

TEST(EndpointsDocument, EnvironmentRules) {
  struct Case {
    const char* what;
    std::string prod;
    std::string dev;
    bool accepted;
  };
  const std::string good_dev = Doc{}.dev;
  const Case cases[] = {
      {"origin plain", env("https://api.alpha.beta", "[]", "[]"), good_dev, true},
      {"origin slash", env("https://api.alpha.beta/", "[]", "[]"), good_dev, false},
      {"origin port", env("https://api.alpha.beta:443", "[]", "[]"), good_dev, false},
      {"origin upper", env("https://Api.alpha.beta", "[]", "[]"), good_dev, false},
      {"origin http", env("http://api.alpha.beta", "[]", "[]"), good_dev, false},
      {"origin punycode", env("https://xn--a.alpha.beta", "[]", "[]"), good_dev, false},
      {"hosts missing", R"({"api_origin":"https://a.b","host_suffixes":[]})", good_dev, false},
      {"suffix without dot", env("https://a.b", "[]", R"([{"pinned":true,"suffix":"alpha.beta"}])"),
       good_dev, false},
      {"suffix with dot", env("https://a.b", "[]", R"([{"pinned":true,"suffix":".alpha.beta"}])"),
       good_dev, true},
      {"host with prefix dot", env("https://a.b", R"([{"pinned":true,"host":".alpha.beta"}])", "[]"),
       good_dev, false},
      {"same host and port twice",
       env("https://a.b", R"([{"pinned":false,"host":"h.b"},{"pinned":false,"host":"h.b","port":443}])",
           "[]"),
       good_dev, false},
      {"pinned differs",
       env("https://a.b", R"([{"pinned":false,"host":"h.b"},{"pinned":true,"host":"h.b","port":8443}])",
           "[]"),
       good_dev, false},
      {"pinned missing", env("https://a.b", R"([{"host":"h.b"}])", "[]"), good_dev, false},
      {"port 0", env("https://a.b", R"([{"pinned":false,"host":"h.b","port":0}])", "[]"), good_dev, false},
      {"port 65536", env("https://a.b", R"([{"pinned":false,"host":"h.b","port":65536}])", "[]"),
       good_dev, false},
      {"port 443.0", env("https://a.b", R"([{"pinned":false,"host":"h.b","port":443.0}])", "[]"),
       good_dev, false},
      {"port text", env("https://a.b", R"([{"pinned":false,"host":"h.b","port":"443"}])", "[]"),
       good_dev, false},
      {"entry not object", env("https://a.b", "[1]", "[]"), good_dev, false},
      {"prod build abc", env("https://a.b", "[]", "[]", R"(,"released_build":"abc")"), good_dev, false},
      {"prod build 21 digits", env("https://a.b", "[]", "[]", R"(,"released_build":"123456789012345678901")"),
       good_dev, false},
      {"prod android build empty", env("https://a.b", "[]", "[]", R"(,"released_android_build":"")"),
       good_dev, false},
      {"prod builds fine",
       env("https://a.b", "[]", "[]", R"(,"released_build":"20","released_android_build":"12345678901234567890")"),
       good_dev, true},
      {"dev build abc ignored", Doc{}.prod, env("https://d.b", "[]", "[]", R"(,"released_build":"abc")"),
       true},
      {"dev not object", Doc{}.prod, "[]", false},
  };
  for (const Case& c : cases) {
    Doc d;
    d.prod = c.prod;
    d.dev = c.dev;
    EXPECT_EQ(BackendEndpoints::from_json(d.text()).has_value(), c.accepted) << c.what;
  }
}

TEST(EndpointsDocument, SixtyFourHostEntriesPassSixtyFiveRefuse) {
  const auto hosts = [](int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
      out += (i ? "," : "") + std::string(R"({"pinned":false,"host":"h)") + std::to_string(i) + ".b\"}";
    }
    return out + "]";
  };
  Doc d;
  d.alpha = env("https://a.b", hosts(64), "[]");
  const auto doc = BackendEndpoints::from_json(d.text());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->alpha.hosts().size(), 64u);
  d.alpha = env("https://a.b", hosts(65), "[]");
  EXPECT_FALSE(BackendEndpoints::from_json(d.text()));
}

TEST(EndpointsDocument, NumberSpellingMattersOnlyForItsOwnFields) {
  // An escaped key names the same field.
  Doc d;
  d.ttl.clear();
  std::string text = d.text();
  text.insert(1, "\"ttl\\u005fs\":6e2,");
  EXPECT_FALSE(BackendEndpoints::from_json(text));
  text = d.text();
  text.insert(1, "\"ttl\\u005fs\":600,");
  EXPECT_TRUE(BackendEndpoints::from_json(text));
}

TEST(EndpointsDocument, RefusesTextsThatAreNotAnObject) {
  for (const char* text : {"", "[]", "null", "{", "{\"serial\":1}", "\xFF"}) {
    EXPECT_FALSE(BackendEndpoints::from_json(text)) << text;
  }
}

TEST(EndpointsDocument, ReadPinsAcceptsAbsenceAsRefusal) {
  EXPECT_FALSE(read_pins(nullptr));
  EXPECT_FALSE(read_admitted_hosts(nullptr, "host", ""));
  EXPECT_FALSE(EnvironmentEndpoints::from_json(0, nullptr, nullptr));
}

}  // namespace
}  // namespace tavrin::client_protocol
