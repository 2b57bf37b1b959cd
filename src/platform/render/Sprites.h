// Sprites: the UI's named shapes ("rounded", "star", "coin", ...), drawn as signed distance
// fields from code into the UI atlas at start-up. No image files: every shape is a few circles,
// boxes, capsules and polygons, so it stays crisp at any size and is easy to restyle.
//
//   UiSprites sprites;
//   sprites.Bake(atlas, error);
//   const UiSprite* s = sprites.Find(image->sprite);   // null: not a sprite we have
//   sprites.solid();                                    // a texel that is fully inside
//
// A sprite fills the rectangle it is drawn in (its box); its cell in the atlas is the box plus
// `pad` texels of distance field on each side, which the renderer draws around the rectangle
// so the edge can be anti-aliased. "rounded" is a nine-slice: its corners keep their radius
// (in canvas units, see UiRenderer) however the rectangle stretches.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/UiAtlas.h"

namespace ng {

struct UiSprite {
  std::string name;
  UiAtlasRect cell;  // the whole cell, padding included
  int pad = 0;       // texels of field around the box on each side
  bool nineSlice = false;
  int corner = 0;  // nine-slice: the corner radius in texels (the stretch starts at pad + corner)
};

class UiSprites {
 public:
  // Every name Find knows, in atlas order.
  static const std::vector<std::string_view>& Names();

  bool Bake(UiAtlasImage& atlas, std::string& error);
  const UiSprite* Find(std::string_view name) const {
    for (const UiSprite& s : sprites_)
      if (s.name == name) return &s;
    return nullptr;
  }
  const std::vector<UiSprite>& all() const { return sprites_; }
  // A small block of fully covered texels: plain rectangles and glyph-less fills sample its centre.
  const UiAtlasRect& solid() const { return solid_; }

  // The baked table as bytes (UiBake's file), and back; Read is false on a malformed record.
  void WriteBaked(std::string& out) const;
  bool ReadBaked(std::string_view& in);

 private:
  std::vector<UiSprite> sprites_;
  UiAtlasRect solid_;
};

}  // namespace ng
