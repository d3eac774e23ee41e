#include "core/interpreter/src/compile/loaded_definition.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/bundle/store/bundle_store.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace tavrin::interpreter::compile {
namespace {

using json::JsonValue;
using vocabulary::identity_digest;

std::shared_ptr<const vocabulary::VocabularyDocument> desktop_vocabulary() {
  static const auto document = vocabulary::parse_document(vocabulary::desktop_vocabulary_text()).value();
  return document;
}

// A chunk set of (id, chunk text) pairs for a tier.
ChunkSet chunk_set(const std::vector<std::pair<std::string, std::string>>& chunks, bundle::Tier tier = bundle::Tier::Public) {
  auto manifest = std::make_shared<bundle::ChunkManifest>();
  manifest->generation = identity_digest("g");
  manifest->tier = tier;
  ChunkSet set;
  for (const auto& [id, text] : chunks) {
    manifest->chunks.push_back({id, identity_digest(text), {}});
    set.chunks.emplace(identity_digest(text), std::make_shared<const std::string>(text));
  }
  set.manifest = std::move(manifest);
  return set;
}

const std::string kColors =
    R"("color":{"surfaceScreen":"#FFFFFF","surfaceCard":"#FFFFFF","textPrimary":"#000000","textSecondary":"#000000",)"
    R"("accentLink":"#0000FF","borderHairline":"#000000","surfaceRaised":"#FFFFFF","surfaceSheet":"#FFFFFF",)"
    R"("overlayScrimSoft":"#000000@0.3"})";
// The motions the window requires, and nothing else.
const std::string kMotion =
    R"({"sheet-present":{"kind":"curve","curves":{"enter":{"type":"ease","kind":"out","duration":0.2},)"
    R"("exit":{"type":"ease","kind":"in","duration":0.2}}},)"
    R"("below-sheet-hide":{"kind":"curve","curves":{"exit":{"type":"ease","kind":"in","duration":0.2}}},)"
    R"("stack-push":{"kind":"curve","scalars":{"under_shift":0.3},"curves":{"enter":{"type":"spring","response":0.4,)"
    R"("damping":0.9},"exit":{"type":"spring","response":0.4,"damping":0.9}}},)"
    R"("region-settle":{"kind":"curve","curves":{"main":{"type":"spring","response":0.4,"damping":0.9}}}})";
// A design chunk with the given tokens, styles and motion.
std::string design(const std::string& tokens, const std::string& styles = "{}", const std::string& motion = kMotion) {
  return R"({"tokens":)" + tokens + R"(,"styles":)" + styles + R"(,"motion":)" + motion + "}";
}
const std::string kDesign = design(R"({"typography":{},)" + kColors + "}");

Expected<std::shared_ptr<const LoadedDefinition>, std::string> compile(const ChunkSet& set) {
  return compile_chunk_set(set, VocabularyIdentity{}, desktop_vocabulary(), {});
}

TEST(DefinitionCompile, PublicSeedCompilesWithTheDesktopVocabulary) {
  auto seed = bundle::read_public_seed_text(bundle::public_seed_text());
  ASSERT_TRUE(seed.has_value()) << seed.error().describe();
  auto compiled = compile(ChunkSet{seed->manifest, seed->chunks});
  ASSERT_TRUE(compiled.has_value()) << compiled.error();
  const auto entries = (*compiled)->entries_snapshot();
  EXPECT_TRUE(entries.filled);
  for (const char* route : {"update_required", "boot_failure", "account_read_failure",
                            "onboarding_desktop_not_allowed", "onboarding_login", "onboarding_phone",
                            "onboarding_code", "onboarding_name", "onboarding_birthday", "onboarding_consent",
                            "onboarding_loading", "chat_landing"}) {
    ASSERT_TRUE(entries.screens.contains(route)) << route;
  }
  // Every screen and every component compiles against the vocabulary.
  for (const auto& [name, entry] : entries.screens) {
    ASSERT_TRUE(entry.screen && entry.screen->root) << name;
    EXPECT_EQ(entry.screen->stand_in, nullptr);
  }
  for (const auto& [name, entry] : entries.components) {
    EXPECT_NE(entry.state, CompiledEntry::State::Failed) << name << ": " << entry.failure;
  }
  const auto landing = entries::screen_entry(**compiled, "chat_landing");
  ASSERT_EQ(landing.kind, entries::EntryLookup::Kind::Compiled);
  EXPECT_EQ(landing.screen->root->atom, "stack");
  EXPECT_EQ(entries::screen_entry(**compiled, "nowhere").kind, entries::EntryLookup::Kind::Unavailable);
  // The phone step expands to atoms only, its masked field spliced into the step's body, its
  // message references resolved to English.
  const std::string phone = json::to_text(entries.screens.at("onboarding_phone").expanded);
  EXPECT_EQ(phone.find("$m"), std::string::npos) << phone;
  EXPECT_NE(phone.find(R"("Continue")"), std::string::npos) << phone;
  EXPECT_EQ(phone.find("onboarding_step"), std::string::npos);
  EXPECT_EQ(phone.find("props."), std::string::npos) << phone;
  EXPECT_NE(phone.find(R"("digit_mask":"###-####-####")"), std::string::npos);
  EXPECT_NE(phone.find(R"("on":{"tap":{"action":"system_action","kind":"phone_sign_in_request",)"), std::string::npos)
      << phone;
  EXPECT_FALSE((*compiled)->account_tier);
  // The navigation's texts are resolved too.
  EXPECT_EQ(json::to_text(*(*compiled)->navigation.shell.get("tabs")->as_array()->front().get("title")), R"("Chat")");
}

TEST(DefinitionCompile, MessagesFollowTheUsersLanguageThenEnglish) {
  EXPECT_EQ(message_languages_for("ko"), (std::vector<std::string>{"ko", "en"}));
  EXPECT_EQ(message_languages_for("en"), (std::vector<std::string>{"en"}));
  EXPECT_EQ(message_languages_for(""), (std::vector<std::string>{"en"}));
  auto seed = bundle::read_public_seed_text(bundle::public_seed_text()).value();
  auto korean = compile_chunk_set(ChunkSet{seed.manifest, seed.chunks}, VocabularyIdentity{}, desktop_vocabulary(), {},
                                  message_languages_for("ko"));
  ASSERT_TRUE(korean.has_value()) << korean.error();
  const std::string phone = json::to_text((*korean)->entries_snapshot().screens.at("onboarding_phone").expanded);
  EXPECT_NE(phone.find("계속"), std::string::npos) << phone;
  EXPECT_EQ(phone.find(R"("Continue")"), std::string::npos) << phone;
  EXPECT_EQ(json::to_text(*(*korean)->navigation.shell.get("tabs")->as_array()->front().get("title")), R"("채팅")");
  // A language without a catalog of its own reads English.
  auto turkish = compile_chunk_set(ChunkSet{seed.manifest, seed.chunks}, VocabularyIdentity{}, desktop_vocabulary(),
                                   {}, message_languages_for("tr"));
  ASSERT_TRUE(turkish.has_value()) << turkish.error();
  EXPECT_EQ(json::to_text(*(*turkish)->navigation.shell.get("tabs")->as_array()->front().get("title")), R"("Chat")");
}

TEST(DefinitionCompile, FailureTexts) {
  const std::string nav = R"({"navigation":{"screens":{"home":{"kind":"root"}}}})";
  const std::string home = R"({"screens":{"home":{"tree":{"type":"stack"}}}})";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> chunks;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"no surface", {{"d", design(R"({"typography":{},"color":{}})")}},
       "tokens.color: surfaceScreen is missing: the window's surface is required"},
      {"palette", {{"d", design(R"({"typography":{},"color":{"surfaceScreen":"#FFFFFF","surfaceCard":"#FFFFFF"}})")}},
       "tokens.color: textPrimary is missing: the window's presentations require it"},
      {"no typography", {{"d", design(R"({"color":{}})")}}, "tokens.typography: is required"},
      // Reserved members of all three sections are looked for before any is read.
      {"reserved in motion", {{"d", design(R"({"color":{}})", "{}", R"({"a":[{"$t":1}]})")}},
       "motion: $t is not allowed"},
      {"styles not an object", {{"d", design(R"({"typography":{},)" + kColors + "}", "[]")}},
       "styles: must be an object"},
      {"motion atom without kind", {{"d", design(R"({"typography":{},)" + kColors + "}", "{}", R"({"x":{}})")}},
       "motion.x: motion atom requires kind"},
      {"navigation message", {{"d", kDesign}, {"n", R"({"navigation":{"shell":{"title":{"$m":"nowhere"}}}})"}},
       "navigation: unknown message nowhere in navigation"},
      {"window transition", {{"d", design(R"({"typography":{},)" + kColors + "}", "{}", "{}")}},
       "motion: sheet-present is missing: the window's full sheet fade requires it"},
      {"reserved in samples", {{"d", kDesign}, {"s", R"({"samples":{"$t":[{"x":[{"$t":1,"$m":"k"}]}]}})"}},
       "samples: $m is not allowed"},
      {"reserved in blocked words", {{"d", kDesign}, {"s", R"({"blocked_words":{"entries":[{"$t":1}]}})"}},
       "blocked_words: $t is not allowed"},
      {"chunks disagree", {{"d", kDesign}, {"e", R"({"tokens":{"typography":[]}})"}}, "chunks disagree at tokens.typography"},
      {"chunk not json", {{"d", kDesign}, {"bad", "[]"}}, "chunk bad: not a JSON object"},
      {"screen chunk lacks its screen", {{"d", kDesign}, {"screen:away", home}}, "chunk screen:away: screen away is not in the chunk"},
      {"component schema", {{"d", kDesign}, {"components:public", R"({"components":{"c":{"props":{}}}})"}},
       "chunk components:public: component c schema mismatch: component declaration has no tree"},
      {"screen without route", {{"d", kDesign}, {"n", nav}, {"screen:other", R"({"screens":{"other":{"tree":{"type":"stack"}}}})"}},
       "screen:other: screen other is not in the routes table"},
      {"screen without tree", {{"d", kDesign}, {"n", nav}, {"screen:home", R"({"screens":{"home":{}}})"}}, "screen:home: screen home schema mismatch"},
      {"expansion", {{"d", kDesign}, {"n", nav}, {"screen:home", R"({"screens":{"home":{"tree":{"type":"props.x"}}}})"}},
       "screen:home: component expansion failed: prop splice props.x outside a component body"},
      {"overlay collision",
       {{"d", kDesign}, {"n", R"({"navigation":{"screens":{"home":{"kind":"root"}},"overlays":{"b":{},"a":{}}}})"},
        {"screen:home", R"({"screens":{"home":{"tree":{"type":"stack"},"overlays":{"b":{},"c":{},"a":{}}}}})"}},
       R"(screen:home: screen home overlay names collide with the global overlay registry: ["a", "b"])"},
      {"destination named like a route",
       {{"d", kDesign}, {"n", nav},
        {"screen:home", R"({"screens":{"home":{"tree":{"type":"nested_nav","props":{"destinations":{"home":{"type":"stack"}}}}}}})"}},
       "screen:home: screen home: destination home collides with a route"},
  };
  for (const auto& c : cases) {
    auto compiled = compile(chunk_set(c.chunks));
    ASSERT_FALSE(compiled.has_value()) << c.name;
    EXPECT_EQ(compiled.error(), c.failure) << c.name;
  }
  // A tier with the sections and no screens compiles when it is public.
  EXPECT_TRUE(compile(chunk_set({{"d", kDesign}})).has_value());
  EXPECT_EQ(compile(chunk_set({{"d", kDesign}}, bundle::Tier::Account)).error(), "navigation.screens: is required");
}

// A component whose default axis does not compile on its own, but does where a screen gives one.
const std::string kAxisComponent =
    R"({"components":{"row":{"props":{"axis":{"type":"string","default":"diagonal"}},)"
    R"("tree":{"type":"stack","props":{"axis":"props.axis"}}},)"
    R"("needs":{"props":{"label":{"type":"string"}},"tree":{"type":"text","props":{"content":"props.label"}}}}})";

TEST(DefinitionCompile, StandaloneComponentsAndNavigationReferences) {
  const std::string screen =
      R"({"screens":{"home":{"tree":{"type":"row","props":{"axis":"v"}}}}})";
  const std::string nav = R"({"navigation":{"screens":{"home":{"kind":"root"}}}})";
  auto compiled = compile(chunk_set({{"d", kDesign}, {"n", nav}, {"components:public", kAxisComponent}, {"screen:home", screen}}));
  ASSERT_TRUE(compiled.has_value()) << compiled.error();
  const auto row = entries::component_entry(**compiled, "row");
  ASSERT_EQ(row.kind, entries::EntryLookup::Kind::Failed);
  EXPECT_EQ(row.failure, "stack.axis: invalid value");
  EXPECT_EQ(entries::component_entry(**compiled, "needs").kind, entries::EntryLookup::Kind::Unavailable);
  EXPECT_EQ(entries::screen_entry(**compiled, "home").kind, entries::EntryLookup::Kind::Compiled);

  struct Case {
    std::string overlay_component;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"row", "overlay registry o: component row must compile standalone: stack.axis: invalid value"},
      {"needs", "overlay registry o: component needs has required props"},
      {"gone", "overlay registry o: unknown component gone"},
  };
  for (const Case& c : cases) {
    const std::string named = R"({"navigation":{"screens":{"home":{"kind":"root"}},"overlays":{"o":{"component":")" +
                              c.overlay_component + R"(","mount":"top","z_index":1,"region":{}}}}})";
    auto failed = compile(chunk_set({{"d", kDesign}, {"n", named}, {"components:public", kAxisComponent}, {"screen:home", screen}}));
    ASSERT_FALSE(failed.has_value()) << c.overlay_component;
    EXPECT_EQ(failed.error(), c.failure);
  }
  // A component no screen uses must compile on its own.
  auto unused = compile(chunk_set({{"d", kDesign}, {"n", nav}, {"components:public", kAxisComponent}}));
  ASSERT_FALSE(unused.has_value());
  EXPECT_EQ(unused.error(), "component:row: stack.axis: invalid value");
}

TEST(DefinitionCompile, EmbeddedScreensArePlainDefinitionScreens) {
  const auto screen = [](const std::string& name, const std::string& tree) {
    return std::pair<std::string, std::string>{"screen:" + name,
                                               R"({"screens":{")" + name + R"(":{"tree":)" + tree + "}}}"};
  };
  const auto embeds = [](const std::string& route) {
    return R"({"type":"stack","props":{"axis":"v"},"children":[{"type":"embedded_screen","props":{"route":")" + route +
           R"("}}]})";
  };
  const std::string plain = R"({"type":"text","props":{"content":"x"}})";
  const std::string nav =
      R"({"navigation":{"screens":{"a":{"kind":"root"},"b":{"kind":"embedded"},"c":{"kind":"embedded"},)"
      R"("d":{"kind":"chat_card"},"n":{"kind":"embedded"}}}})";
  const auto run = [&](const std::string& a_tree, const std::string& b_tree) {
    return compile(chunk_set({{"d", kDesign},
                              {"nav", nav},
                              screen("a", a_tree),
                              screen("b", b_tree),
                              screen("c", plain),
                              screen("d", plain),
                              screen("n", R"({"type":"nested_nav","props":{"destinations":{"home":{"type":"text","props":{"content":"x"}}}}})")}));
  };
  // B embeds a plain C: fine alone; A embedding B embeds twice.
  auto fine = run(plain, embeds("c"));
  ASSERT_TRUE(fine.has_value()) << fine.error();
  struct Case {
    std::string a_tree;
    std::string failure;
  };
  const Case cases[] = {
      {embeds("b"), "screen:a: embedded_screen route b embeds a screen again"},
      {embeds("d"), "screen:a: embedded_screen route d is a chat_card screen"},
      {embeds("n"), "screen:a: embedded_screen route n has a nested_nav root"},
      {embeds("gone"), "screen:a: embedded_screen route gone is not a definition screen of the routes table"},
  };
  for (const Case& c : cases) {
    auto failed = run(c.a_tree, embeds("c"));
    ASSERT_FALSE(failed.has_value()) << c.failure;
    EXPECT_EQ(failed.error(), c.failure);
  }
}

TEST(DefinitionCompile, AMountedOverlaysRootAgreesWithItsItem) {
  const std::string screen = R"({"screens":{"home":{"tree":{"type":"text","props":{"content":"x"}}}}})";
  const auto run = [&](const std::string& item, const std::string& root) {
    const std::string nav = R"({"navigation":{"screens":{"home":{"kind":"root"}},"overlays":{"o":{"component":"panel",)"
                            R"("mount":"top","z_index":1,)" + item + "}}}}";
    const std::string components = R"({"components":{"panel":{"tree":{"type":"stack","props":{"axis":"v"})" + root + "}}}}";
    return compile(chunk_set({{"d", kDesign}, {"n", nav}, {"components:public", components}, {"screen:home", screen}}));
  };
  struct Case {
    std::string item;
    std::string root;
    std::string failure;  // empty: compiles
  };
  const std::string prefix = "component:panel: overlay registry o: the root of component panel";
  const Case cases[] = {
      {R"("region":"window")", "", ""},
      {R"("region":"window","hit_through":true)", R"(,"region":"window","hit_through":true)", ""},
      {R"("region":"window")", R"(,"hit_through":true)",
       prefix + " declares hit_through true and the item declares false"},
      {R"("region":"window")", R"(,"region":"content_panel")",
       prefix + " declares region content_panel and the item declares window"},
      {R"("region":"window")", R"(,"hit_through":"yes")", prefix + ": hit_through must be a bool literal"},
      {R"("region":"window")", R"(,"region":"Window")", prefix + ": region: must be 'window' or 'content_panel'"},
  };
  for (const Case& c : cases) {
    auto compiled = run(c.item, c.root);
    if (c.failure.empty()) {
      EXPECT_TRUE(compiled.has_value()) << c.root << ": " << compiled.error();
    } else {
      ASSERT_FALSE(compiled.has_value()) << c.root;
      EXPECT_EQ(compiled.error(), c.failure);
    }
  }
}

TEST(DefinitionCompile, ProtectedComponentsCompileAgainstAnEmptyNavigation) {
  const JsonValue design_chunk = json::parse(kDesign).value();
  const auto run = [&](const std::string& components, const std::vector<std::string>& roots) {
    const JsonValue parsed = json::parse(components).value();
    return compile_protected_components(*parsed.as_object(), *design_chunk.get("tokens"), *design_chunk.get("styles"),
                                        *design_chunk.get("motion"), roots, desktop_vocabulary());
  };
  const std::string card = R"("card":{"tree":{"type":"text","props":{"content":"x"}}})";
  const std::string needs =
      R"("needs":{"props":{"label":{"type":"string"}},"tree":{"type":"text","props":{"content":"props.label"}}})";
  auto compiled = run("{" + card + "," + needs + "}", {"card", "card"});
  ASSERT_TRUE(compiled.has_value()) << compiled.error();
  ASSERT_EQ(compiled->components.size(), 1U);
  EXPECT_EQ(compiled->components.at("card")->root->atom, "text");
  EXPECT_EQ(compiled->components.at("card")->mode, 0);
  EXPECT_NE(compiled->design.tokens, nullptr);
  struct Case {
    std::string components;
    std::vector<std::string> roots;
    std::string failure;
  };
  const Case cases[] = {
      // Every declaration is read, roots or not.
      {"{" + card + R"(,"bad":3})", {"card"}, "component bad: component declaration must be an object"},
      {"{" + card + "," + needs + "}", {"card", "needs"}, "component needs has required props"},
      {"{" + card + "}", {"gone"}, "unknown component gone"},
      {R"({"axis":{"tree":{"type":"stack","props":{"axis":"diagonal"}}}})", {"axis"},
       "component axis: stack.axis: invalid value"},
  };
  for (const Case& c : cases) {
    auto failed = run(c.components, c.roots);
    ASSERT_FALSE(failed.has_value()) << c.failure;
    EXPECT_EQ(failed.error(), c.failure);
  }
}

TEST(NavigationSection, RoutesOverlaysAndOrder) {
  const auto read = [](std::string_view text, bool required = false) {
    auto value = json::parse(text).value();
    return parse_navigation(&value, required);
  };
  struct Case {
    std::string navigation;
    bool required;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"[]", false, "navigation: must be an object"},
      {R"({"screens":[]})", false, "navigation.screens: must be an object"},
      {"{}", true, "navigation.screens: is required"},
      {R"({"screens":{}})", true, "navigation.overlays: overlay registry missing"},
      {R"({"screens":{},"overlays":[]})", false, "navigation.overlays: overlay registry missing"},
      {R"({"screens":{"s":{"kind":"sheet","character_room":true}}})", false,
       "navigation route s: character_room requires kind root"},
      {R"({"screens":{"c":{"kind":"root","character_room":true},"a":{"kind":"root","character_room":true},)"
       R"("b":{"kind":"root","character_room":true}}})",
       false, R"(navigation: character_room is declared by two routes ["a", "b", "c"])"},
      {R"({"overlays":{"r":{"hit_through":false}}})", false, "overlay registry r: reservation entry must not set hit_through"},
      {R"({"overlays":{"r":{"region":{}}}})", false, "overlay registry r: reservation entry must not set region"},
      {R"({"overlays":{"r":{"mount":"top"}}})", false, "overlay registry r requires component, mount, and z_index"},
      {R"({"overlays":{"m":{"component":"c","mount":"top","z_index":1}}})", false, "overlay registry m requires region"},
  };
  for (const auto& c : cases) {
    auto navigation = read(c.navigation, c.required);
    ASSERT_FALSE(navigation.has_value()) << c.navigation;
    EXPECT_EQ(navigation.error(), c.failure) << c.navigation;
  }
  auto ordered = read(R"({"overlays":{"b":{"component":"cb","mount":"top","z_index":5,"region":{}},)"
                      R"("a":{"component":"ca","mount":"top","z_index":5,"region":{}},"r":{},)"
                      R"("low":{"component":"cl","mount":"top","z_index":-1,"region":{}}}})");
  ASSERT_TRUE(ordered.has_value()) << ordered.error();
  std::vector<std::string> names;
  for (const auto& overlay : ordered->mounted_overlays) names.push_back(overlay.name);
  EXPECT_EQ(names, (std::vector<std::string>{"low", "a", "b"}));
  EXPECT_EQ(ordered->overlay_names, (std::set<std::string>{"a", "b", "low", "r"}));
  EXPECT_EQ(ordered->references.front(), (std::pair<std::string, std::string>{"overlay registry b", "cb"}));
  EXPECT_TRUE(read("{}").has_value());
}

}  // namespace
}  // namespace tavrin::interpreter::compile
