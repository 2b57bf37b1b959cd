// PhotoShoot: `nailgame --photos DIR [--window WxH] [--seed S]` plays a fixed seed with the
// player bot and the local test adverts, and writes one PNG per named moment of the game into
// DIR, so two shoots (before and after a change, or two window sizes) compare side by side.
//
// Names (stable): 01-first-frame, 02-level-start, 03-mid-press, 04-verdict-perfect,
// 05-verdict-good, 06-verdict-not-enough, 07-verdict-broken, 08-side-mark, 09-level-end-stars,
// 10-offer, 11-sold, 12-coins-flying, 13-advert-rewarded, 14-advert-interstitial, 15-gallery,
// 16-gallery-locked, 17-gallery-bought, 18-options, 19-failed-level.
//
// Most moments come as the bot plays; the rest are staged through the game's own inputs once it
// has played its levels: the options opened from the HUD's gear, a level played with the finger
// held down (broken nails, no star: the failed level), and the gallery paged to a locked pack.
// Progress lives in memory, so every shoot starts from a fresh player. A moment never reached
// is logged and the run exits 1, the pictures taken kept.
#pragma once
#include "platform/CommandLine.h"

namespace ng {

class HeadlessRuntime;

int RunPhotoShoot(const LaunchOptions& options, HeadlessRuntime& runtime, uint64_t seed);

// `nailgame --contact-sheet FILE [--window WxH]`: plays every level of the list in turn with every
// mark driven exactly in, and once its model is presented (the camera at its presentation pivot,
// the nails gone) draws the 3D view alone with a label (number, name, category, marks, price)
// into FILE's folder as <stem>-NN.png, then all of them at half size in one grid into FILE, so
// the whole catalogue is seen on one page. Drawn offscreen; progress in memory. Exit 1 when a
// level could not be drawn.
int RunContactSheet(const LaunchOptions& options, HeadlessRuntime& runtime);

}  // namespace ng
