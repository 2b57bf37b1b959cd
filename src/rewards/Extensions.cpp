/*
 * Builds the coin and reward animations as timed tweens and callbacks on a sequence.
 * ShowAmountPopup splits an amount into shares, takes a pooled coin for each and has ShowReward3D
 * place its flight on one shared sequence. When a coin lands, its callback returns it to the pool
 * and starts SetIncrementBounce on a separate sequence, which hops a label and can add the share
 * to its number. Objects that the delayed callbacks use are held by Ref and checked first, as they
 * may be destroyed in between.
 */
#include "rewards/Extensions.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "core/Log.h"
#include "core/Pool.h"
#include "core/Random.h"
#include "screens/GameFrame.h"
#include "screens/GameSounds.h"
#include "screens/PoolsHelper.h"

namespace ng {

namespace {

// Flight of one reward after its pop, and the pause between two coins of one popup.
constexpr float kFlightTime = 0.8f;
constexpr float kCoinGap = 0.01f;
constexpr float kCoinScale = 1.5f;
constexpr float kCoinDisplace = 0.4f;
constexpr float kBumpHeight = 20;
constexpr float kBumpTime = 0.3f;
constexpr float kCoinPitchStep = 0.05f;  // each landing coin a little higher than the last
// Reached at the 17th coin: 1 + 0.05 * 16 = 1.8; later coins all ring at this pitch.
constexpr float kCoinPitchMax = 1.8f;

// The whole number a label shows: optional blanks, an optional sign, digits, optional blanks.
bool ParseWhole(std::string_view s, int32_t& out) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  // from_chars reads a minus but refuses a plus, so one is taken off first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The number has to use up the whole text and fit in 32 bits: "12a" and "3000000000" both fail.
  // On "12a", out already holds 12, so read it only when this returns true.
  return ec == std::errc() && end == s.data() + s.size();
}

// Adds `increment` to what the label shows; anything but a whole number stays as it is.
void BumpLabel(Text& label, int increment) {
  int32_t shown = 0;
  if (!ParseWhole(label.text, shown)) {
    Log::Warning("Extensions: label '" + label.gameObject()->name() + "' shows \"" + label.text +
                 "\", not a whole number; left as it is");
    return;
  }
  char buf[24];
  // Adding in 64 bits keeps 2147483647 + 1 from overflowing; the sum has at most 11 characters, so
  // the buffer has room.
  int n = std::snprintf(buf, sizeof buf, "%lld",
                        static_cast<long long>(static_cast<int64_t>(shown) + static_cast<int64_t>(increment)));
  label.SetText(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace

void Extensions::SetLayer(Transform* trans, int layer) {
  if (!trans) return;
  trans->gameObject()->SetLayer(layer);
  const int count = trans->childCount();
  for (int i = 0; i < count; ++i) SetLayer(trans->GetChild(i), layer);
}

void Extensions::SplitAmount(int amount, std::vector<int>& shares) {
  shares.clear();
  // Each share is a tenth of what is left, but at least 1 so that the loop ends. 25 gives 2, 2, 2
  // and then nineteen 1s, which add up to 25; zero or a negative amount gives none.
  while (amount >= 1) {
    const int share = amount / 10 > 1 ? amount / 10 : 1;
    shares.push_back(share);
    amount -= share;
  }
}

Sequence* Extensions::ShowReward3D(Vector3 initialPosition, Vector3 finalPosition, GameObject* rewardGo,
                                   std::function<void()> onFinish, float scaleMultiplier, float timeOffset,
                                   float displaceMultiplier, Sequence* seq) {
  if (!seq) seq = rewardGo && rewardGo->scene() ? Tweens::NewSequence(*rewardGo->scene()) : Tweens::NewSequence();
  if (!rewardGo) {
    Log::Warning("Extensions::ShowReward3D: no object to fly");
    // The callback is still placed at timeOffset, so a caller waiting for the landing goes on.
    seq->InsertCallback(timeOffset, std::move(onFinish));
    return seq;
  }
  Transform& tr = rewardGo->transform();
  rewardGo->SetActive(true);
  tr.SetPosition(initialPosition);
  tr.SetLocalScale(Vector3::zero());
  tr.SetLocalRotation(Quaternion::Euler(0, 0, static_cast<float>(Random::Range(-10, 10))));

  const float kickX = Random::Range(-2.0f, 2.0f);
  const float kickY = Random::Range(-4.0f, 1.5f);
  const Vector3 kick = Vector3(kickX, kickY, 0) * displaceMultiplier;
  const float d = Random::Range(0.1f, 0.4f);

  const Vector3 full = Vector3::one() * scaleMultiplier;
  // Insert places each tween at a time counted from the sequence's start, so the flights of many
  // coins overlap. With d = 0.2 the object grows for 0.18 s, settles for 0.02 s, dives for 0.8 s
  // and lands 1 s after timeOffset.
  seq->Insert(timeOffset, Tweens::Move(tr, initialPosition + kick, d));
  seq->Insert(timeOffset, Tweens::Scale(tr, full, 0.9f * d)->SetEase(Ease::OutCubic));
  seq->Insert(timeOffset + 0.9f * d, Tweens::Scale(tr, full * 0.9f, 0.1f * d)->SetEase(Ease::OutCubic));
  // The end scale is a fixed 0.5, whatever scaleMultiplier is: a coin popped to 1.5 also lands at
  // 0.5.
  seq->Insert(timeOffset + d, Tweens::Scale(tr, Vector3(0.5f, 0.5f, 0.5f), kFlightTime)->SetEase(Ease::InCubic));
  seq->Insert(timeOffset + d, Tweens::Move(tr, finalPosition, kFlightTime)->SetEase(Ease::InQuart));
  seq->InsertCallback(timeOffset + d + kFlightTime, std::move(onFinish));
  return seq;
}

Sequence* Extensions::SetIncrementBounce(Text* textbox, int increment, float height, std::function<void()> onFinish,
                                         float duration, Sequence* sequence, AudioSource* audioSource,
                                         const SoundClip* audioClip, GameObject* bounceOther, float pitch) {
  if (!sequence) sequence = Tweens::NewSequence();
  GameObject* target = bounceOther ? bounceOther : (textbox ? textbox->gameObject() : nullptr);
  const float half = duration / 2;

  if (target) {
    // Local y 0 is taken as the resting height: the hop starts from it and returns to it, so a
    // target placed at another height ends at 0.
    Tweens::LocalMoveY(target->transform(), 0, 0);
    sequence->Append(Tweens::LocalMoveY(target->transform(), height, half));
  } else {
    // Without a target, an interval of the same length keeps the callbacks at their times.
    sequence->AppendInterval(half);
  }

  // The label and the source are held weakly: either may be gone when the hop reaches its top.
  Ref<Text> label(textbox);
  Ref<AudioSource> source(audioSource);
  SoundClip clip = audioClip ? *audioClip : SoundClip{};
  sequence->AppendCallback([label, source, clip = std::move(clip), increment, pitch] {
    if (source && clip.HasClip()) {
      clip.PlayOnce(*source, 1, pitch);
      GameSounds::Duck();
    }
    if (label) BumpLabel(*label, increment);
  });

  if (target) {
    sequence->Append(Tweens::LocalMoveY(target->transform(), 0, half));
  } else {
    sequence->AppendInterval(half);
  }
  sequence->AppendCallback(std::move(onFinish));
  return sequence;
}

Sequence* Extensions::ShowAmountPopup(Transform* coinsHolder, Vector3 initialPosition, int amount,
                                      std::function<void()> onFinish, std::function<void()> onFractionFinish,
                                      Text* destinationText, GameObject* /*effectHolder*/, GameObject* bounceOther,
                                      std::function<void(int share)> onCoinLanded) {
  Sequence* seq = Tweens::NewSequence();
  seq->OnComplete(std::move(onFinish));

  PoolsHelperBase* pools = PoolsHelperBase::Instance();
  ObjectPool* pool = pools ? pools->coins.get() : nullptr;
  if (amount >= 1 && !pool) {
    Log::Warning("Extensions::ShowAmountPopup: no coin pool; nothing flies");
    return seq;
  }

  Ref<ObjectPool> poolRef(pool);
  Ref<Text> label(destinationText);
  Ref<GameObject> other(bounceOther);
  std::vector<int> shares;
  SplitAmount(amount, shares);
  float timeOffset = 0;
  int landing = 0;
  for (const int share : shares) {
    // Each coin rings a little higher than the one before: the sale climbs as it lands.
    const float pitch = std::min(1.0f + kCoinPitchStep * static_cast<float>(landing++), kCoinPitchMax);
    GameObject* coin = pool->Spawn(coinsHolder);
    if (coin) {
      coin->transform().SetLocalScale(Vector3::one());
      const Vector3 destination = destinationText ? destinationText->transform().position() : Vector3::zero();
      Ref<GameObject> coinRef(coin);
      ShowReward3D(
          initialPosition, destination, coin,
          [poolRef, coinRef, label, other, share, onFractionFinish, onCoinLanded, pitch] {
            if (poolRef && coinRef) poolRef->Return(coinRef.get());
            GameFrameBase* frame = GameFrameBase::Instance();
            // With a landing hook the caller writes the number; the label only hops.
            Text* bumped = onCoinLanded ? nullptr : label.get();
            // SetIncrementBounce gets no label when there is a landing hook, so the label's object
            // is passed as the thing to hop, unless bounceOther was given.
            GameObject* hop = other ? other.get() : (onCoinLanded && label ? label->gameObject() : nullptr);
            if (onCoinLanded) onCoinLanded(share);
            // onFractionFinish runs 0.3 s after its coin lands, so the last one comes after the
            // returned sequence's last flight.
            SetIncrementBounce(bumped, share, kBumpHeight, onFractionFinish, kBumpTime, nullptr,
                               frame ? frame->menuAudioSource.get() : nullptr, frame ? &frame->coindSound : nullptr,
                               hop, pitch);
          },
          kCoinScale, timeOffset, kCoinDisplace, seq);
    }
    timeOffset += kCoinGap;
  }
  return seq;
}

}  // namespace ng
