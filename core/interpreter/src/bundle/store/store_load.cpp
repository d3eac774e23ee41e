#include "core/interpreter/src/bundle/store/store_load.h"

namespace tavrin::interpreter::bundle {

std::string_view source_word(BundleSource source) {
  switch (source) {
    case BundleSource::Cache: return "cache";
    case BundleSource::AccountSeed: return "account_seed";
    case BundleSource::Bundle: return "bundle";
    case BundleSource::Fetched: return "fetched";
  }
  return {};
}

StoreLoad::StoreLoad(LoadContext context, LaunchAdmission* health, LoadOutbox& outbox)
    : context_(std::move(context)), health_(health) {
  if (context_.stored_account) {
    compile::ChunkSet account = std::move(*context_.stored_account);
    context_.stored_account.reset();
    if (admitted(account, outbox)) {
      request_compile(std::move(account), Stage::StoredAccount, outbox);
      return;
    }
  }
  request_seed(outbox);
}

bool StoreLoad::admitted(const compile::ChunkSet& chunks, LoadOutbox& outbox) {
  if (!health_) return true;
  const ChunkManifest& manifest = *chunks.manifest;
  if (!health_->admit({manifest.generation, manifest.order, manifest.tier})) return true;
  if (auto drop = health_->take_drop()) outbox.drop_tiers.push_back(*drop);
  outbox.reports.push_back(FallbackReport{"launch_unproven", manifest.tier, manifest.generation});
  return false;
}

void StoreLoad::request_compile(compile::ChunkSet chunks, Stage stage, LoadOutbox& outbox) {
  outbox.next = LoadOutbox::Compile{chunks, context_.identity};
  compiling_ = std::move(chunks);
  stage_ = stage;
}

void StoreLoad::request_seed(LoadOutbox& outbox) {
  if (context_.seed_account && context_.seed_wanted) {
    outbox.next = LoadOutbox::OpenSeed{*context_.seed_account};
    stage_ = Stage::Seed;
    return;
  }
  load_public(outbox);
}

void StoreLoad::load_public(LoadOutbox& outbox) {
  if (health_ && context_.stored_public) {
    compile::ChunkSet copy = *context_.stored_public;
    if (admitted(copy, outbox)) {
      request_compile(std::move(copy), Stage::StoredPublic, outbox);
      return;
    }
    context_.stored_public.reset();
  }
  finish(std::nullopt);
}

void StoreLoad::take_seed(SeedAnswer answer, LoadOutbox& outbox) {
  if (stage_ != Stage::Seed) return;
  if (answer.problem) {
    seed_problem_ = std::move(*answer.problem);
    load_public(outbox);
  } else if (!answer.chunks) {
    seed_absent_ = true;
    load_public(outbox);
  } else {
    request_compile(std::move(*answer.chunks), Stage::AccountSeed, outbox);
  }
}

void StoreLoad::take_compiled(Expected<std::shared_ptr<const compile::LoadedDefinition>, std::string> outcome,
                              LoadOutbox& outbox) {
  if (stage_ != Stage::StoredAccount && stage_ != Stage::AccountSeed && stage_ != Stage::StoredPublic) return;
  compile::ChunkSet chunks = std::move(*compiling_);
  compiling_.reset();
  switch (stage_) {
    case Stage::StoredAccount:
      if (outcome) {
        loaded_account_manifest_ = *chunks.manifest;
        finish(LoadedBundle{std::move(chunks), std::move(*outcome), BundleSource::Cache});
        return;
      }
      context_.problems.push_back("account manifest: " + outcome.error());
      outbox.drop_tiers.push_back(Tier::Account);
      request_seed(outbox);
      return;
    case Stage::AccountSeed:
      if (outcome) {
        loaded_account_manifest_ = *chunks.manifest;
        finish(LoadedBundle{std::move(chunks), std::move(*outcome), BundleSource::AccountSeed});
        return;
      }
      outbox.drop_tiers.push_back(Tier::Account);
      seed_problem_ = std::move(outcome.error());
      load_public(outbox);
      return;
    default:
      if (outcome) {
        finish(LoadedBundle{std::move(chunks), std::move(*outcome), BundleSource::Cache});
        return;
      }
      context_.problems.push_back("public manifest: " + outcome.error());
      outbox.drop_tiers.push_back(Tier::Public);
      context_.stored_public.reset();
      finish(std::nullopt);
      return;
  }
}

void StoreLoad::finish(std::optional<LoadedBundle> loaded) {
  stage_ = Stage::Done;
  LoadResult result;
  result.identity = std::move(context_.identity);
  result.loaded = std::move(loaded);
  if (context_.stored_public) result.stored_public_manifest = *context_.stored_public->manifest;
  result.loaded_account_manifest = std::move(loaded_account_manifest_);
  result.problems = std::move(context_.problems);
  result.seed_problem = std::move(seed_problem_);
  result.seed_absent = seed_absent_;
  context_ = LoadContext{};
  result_ = std::move(result);
}

}  // namespace tavrin::interpreter::bundle
