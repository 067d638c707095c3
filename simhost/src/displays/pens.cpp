// Pens: a global table, as in the drawing interface, whose nodes are reused from redraw to redraw.
#include <cstdint>

#include "simhost/displays.h"
#include "simhost/world.h"

namespace simhost {

HPEN Displays::NewPen(int style, int width, COLORREF color) {
  nextPen_ += 1;
  auto h = reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x7000000} + nextPen_ * 16);
  // A page makes and frees its pens at every redraw: the table's nodes are recycled, so a steady
  // redraw allocates nothing.
  if (spentPens_.empty()) {
    pens_[h] = Pen{style, width, color};
  } else {
    auto node = std::move(spentPens_.back());
    spentPens_.pop_back();
    node.key() = h;
    node.mapped() = Pen{style, width, color};
    pens_.insert(std::move(node));
  }
  ++penStats_.created;
  return h;
}

const Pen *Displays::FindPen(HGDIOBJ handle) const {
  if (!handle) return nullptr;
  auto it = pens_.find(handle);
  return it == pens_.end() ? nullptr : &it->second;
}

bool Displays::IsSelectedAnywhere(HGDIOBJ pen) const {
  for (OBJHANDLE h : open_)
    if (const std::array<Display, 2> *displays = world_.Find(h) ? DisplaysOf(h) : nullptr)
      for (const Display &d : *displays)
        if (d.mfd && d.dc.selected == pen) return true;
  return false;
}

bool Displays::DeletePen(HGDIOBJ handle) {
  auto it = pens_.find(handle);
  if (it == pens_.end()) return false;
  if (IsSelectedAnywhere(handle)) {
    ++penStats_.deleteWhileSelected;
    return false;
  }
  spentPens_.push_back(pens_.extract(it));
  ++penStats_.deleted;
  return true;
}

}  // namespace simhost
