// Invariants of the resource tables: what would show as a broken dialog or
// a dead menu item in the program.
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "gui/resources.h"
#include "gui/toolkit.h"
#include "gui_testing.h"

namespace {

void collect_tags(const tk_menu& items, std::multiset<int32_t>* tags) {
  for (const tk_menu_item& item : items) {
    if (!item.separator && item.items.empty()) tags->insert(item.tag);
    collect_tags(item.items, tags);
  }
}

// Every dialog: a modal window first, control ids unique, every control
// inside the window.
TEST(Resources, DialogsHoldTheirControls) {
  for (int32_t id : {DLG_AOI, DLG_ADRG_SELECT, DLG_ADRI_SELECT, DLG_CRG_SELECT, DLG_LIST,
                     DLG_DGIWG_SELECT, DLG_ABOUT}) {
    SCOPED_TRACE(id);
    const tk_dialog_res* res = tk_res_dialog(id);
    ASSERT_NE(nullptr, res);
    const tk_win_def* defs = res->defs;
    ASSERT_EQ(W_MODAL, defs[0].type);
    const tk_rect& window = defs[0].rect;
    std::set<int32_t> ids;
    for (const tk_win_def* def = defs + 1; def->type != W_END; ++def) {
      EXPECT_TRUE(ids.insert(def->id).second) << "control " << def->id << " twice";
      EXPECT_EQ(defs[0].units, def->units);
      EXPECT_TRUE(def->rect.top >= 0 && def->rect.left >= 0 &&
                  def->rect.bottom <= window.bottom - window.top &&
                  def->rect.right <= window.right - window.left &&
                  def->rect.top < def->rect.bottom && def->rect.left < def->rect.right)
          << "control " << def->id << " outside its dialog";
    }
    // Every dialog but the about box has OK (the default button) and Cancel.
    if (id != DLG_ABOUT) {
      EXPECT_TRUE(ids.count(CTL_OK) && ids.count(CTL_CANCEL));
    }
  }
  // The area dialog's 33 controls are numbered 1 to 33.
  std::set<int32_t> aoi;
  for (const tk_win_def* def = tk_res_dialog(DLG_AOI)->defs + 1; def->type != W_END; ++def)
    aoi.insert(def->id);
  EXPECT_EQ(33u, aoi.size());
  EXPECT_EQ(1, *aoi.begin());
  EXPECT_EQ(33, *aoi.rbegin());
}

// Menu bar 1022: each command once; every product command in the range
// the menu dispatch reads; every accelerator reaches an item or an edit
// command of the toolkit.
TEST(Resources, MenuCommandsAreUniqueAndReachable) {
  tk_menu* bar = tk_menu_from_res(RES_MENU_BAR);
  ASSERT_NE(nullptr, bar);
  std::multiset<int32_t> tags;
  collect_tags(*bar, &tags);
  for (int32_t tag : tags) {
    EXPECT_EQ(1u, tags.count(tag)) << tag;
    EXPECT_TRUE((tag >= 1007 && tag <= 1124) || (tag >= 32000 && tag <= 32462)) << tag;
  }
  const tk_accel_res* accels = tk_res_accel(RES_ACCELERATORS);
  ASSERT_NE(nullptr, accels);
  for (size_t i = 0; i < accels->count; ++i) {
    int32_t tag = accels->keys[i].tag;
    EXPECT_TRUE(tags.count(tag) || (tag >= CMD_EDIT_UNDO && tag <= CMD_EDIT_CLEAR)) << tag;
  }
  tk_menu_free(bar);
}

// Every menu of menu bar 1022 gives each of its items its own mnemonic
// (the letter after '&'), so that each item is reached by keyboard.
TEST(Resources, MenuMnemonicsAreUniqueInEachMenu) {
  tk_menu* bar = tk_menu_from_res(RES_MENU_BAR);
  ASSERT_NE(nullptr, bar);
  std::function<void(const tk_menu&, const std::string&)> check = [&](const tk_menu& items,
                                                                      const std::string& path) {
    std::map<char, std::string> taken;
    for (const tk_menu_item& item : items) {
      const size_t mark = item.text.find('&');
      if (mark != std::string::npos && mark + 1 < item.text.size()) {
        const char key =
            static_cast<char>(std::tolower(static_cast<unsigned char>(item.text[mark + 1])));
        const auto [at, fresh] = taken.emplace(key, item.text);
        EXPECT_TRUE(fresh) << path << ": \"" << item.text << "\" and \"" << at->second
                           << "\" share the mnemonic " << key;
      }
      if (!item.items.empty()) check(item.items, path + " > " + item.text);
    }
  };
  check(*bar, "menu bar");
  tk_menu_free(bar);
}

TEST(Resources, StringTableHoldsTheAreaLabels) {
  char text[64];
  EXPECT_STREQ("Top Northing", tk_res_get_str(9, text, sizeof text));
  EXPECT_STREQ("Center Coordinate", tk_res_get_str(31, text, sizeof text));
  EXPECT_EQ(nullptr, tk_res_get_str(2, text, sizeof text));
  char small[4];
  EXPECT_STREQ("Top", tk_res_get_str(1, small, sizeof small));
}

}  // namespace
