/*
 * Pins down the application context that create_app_context builds from an asset table: identity,
 * version, updater settings, content policy, command grants, page scripts and start-up windows.
 * Other tests build it through run_context_thread, once normally and once with a builder that
 * throws, and check which strings parse_semantic_version takes. The tests share no state, so their
 * order does not matter. The expected values are literals, so a change to the configuration has to
 * be repeated here.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "web/app_context.h"

namespace morvane {
namespace {

TEST(AppContext, ConfigurationAndPackage) {
  AppContext c = create_app_context(embedded_asset_table());
  EXPECT_EQ(c.config.product_name, "Morvane");
  EXPECT_EQ(c.config.version, "0.3.1");
  EXPECT_EQ(c.config.identifier, "app.morvane.desktop");
  EXPECT_TRUE(c.config.host_bridge_global);
  EXPECT_EQ(c.package.version, (SemanticVersion{0, 3, 1, "", ""}));
  EXPECT_EQ(c.package.package_name, "morvane");
  EXPECT_TRUE(c.package.authors.empty());
  EXPECT_EQ(c.package.name, "Morvane");
  EXPECT_EQ(c.package.description, "Morvane: speech to text right on your computer");
  EXPECT_EQ(c.config.page_folder, "../ui");
  EXPECT_EQ(c.config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png",
                                                             "icons/icon.icns", "icons/icon.ico"}));

  const auto& updater = c.config.plugin_settings.at("updater");
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().ends_with("/windows/latest.json"));
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
  EXPECT_EQ(c.config.plugin_settings.size(), 1u);

  EXPECT_NE(c.config.content_security_policy.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(c.command_access.grants.size(), 92u);
  // The bridge script, then one script for each plug-in, in order; each plug-in script leaves a
  // page without HostBridge alone and adds its own namespace.
  ASSERT_EQ(c.page_scripts.size(), 6u);
  EXPECT_EQ(c.page_scripts[0], bridge_script_source());
  const char* namespaces[] = {"autostart", "dialog", "globalShortcut", "opener", "updater"};
  // Starts at 1 because entry 0 is the bridge script, so script i pairs with namespaces[i - 1]:
  // script 1 with autostart, script 5 with updater.
  for (size_t i = 1; i < c.page_scripts.size(); ++i) {
    EXPECT_NE(c.page_scripts[i].find("if (!window.HostBridge) return;"), std::string_view::npos);
    // The trailing " =" asks for an assignment, so a script that merely mentions its namespace
    // does not pass.
    EXPECT_NE(c.page_scripts[i].find(std::string("window.HostBridge.") + namespaces[i - 1] + " ="),
              std::string_view::npos)
        << namespaces[i - 1];
  }
  EXPECT_TRUE(c.assets.find("/index.html"));
}

TEST(AppContext, TheTwoStartUpWindows) {
  // An empty asset table is enough here, as the window definitions do not come from the assets.
  AppContext c = create_app_context(AssetTable());
  ASSERT_EQ(c.config.windows.size(), 2u);
  const WindowDefinition& main = c.config.windows[0];
  const WindowDefinition& indicator = c.config.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 1000);
  EXPECT_EQ(main.height, 680);
  EXPECT_EQ(main.min_width, 820);
  EXPECT_EQ(main.min_height, 560);
  EXPECT_TRUE(main.center && main.resizable && main.decorations && main.shadow && main.focus);
  EXPECT_FALSE(main.visible || main.transparent || main.skip_taskbar);

  EXPECT_EQ(indicator.label, "indicator");
  EXPECT_EQ(indicator.url, "indicator.html");
  EXPECT_EQ(indicator.width, 300);
  EXPECT_EQ(indicator.height, 64);
  EXPECT_TRUE(indicator.transparent && indicator.always_on_top && indicator.skip_taskbar);
  EXPECT_FALSE(indicator.visible || indicator.decorations || indicator.shadow ||
               indicator.resizable || indicator.focus || indicator.focusable || indicator.center);
  for (const auto& w : c.config.windows) {
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.title, "Morvane");
    EXPECT_TRUE(w.drag_drop_enabled);
  }
}

TEST(AppContext, IsBuiltOnItsOwnThread) {
  auto c = run_context_thread(embedded_asset_table());
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->config.product_name, "Morvane");
}

TEST(AppContextDeathTest, AFaultWhileBuildingEndsWithExitCode101) {
  // The return type is spelled out because the body only throws, and would otherwise be deduced as
  // void.
  auto faulty = [](AssetTable) -> AppContext { throw std::runtime_error("boom"); };
  // The statement runs in a child process, since the exit would end the test program; the text is
  // matched against the child's standard error.
  EXPECT_EXIT((void)run_context_thread(AssetTable(), faulty), testing::ExitedWithCode(101),
              "the generated application context failed during its creation: boom\n");
}

TEST(AppContext, SemanticVersions) {
  EXPECT_EQ(*parse_semantic_version("10.20.30"), (SemanticVersion{10, 20, 30, "", ""}));
  // The pre-release part runs from the hyphen to the plus sign and keeps its dot; the rest is the
  // build part.
  EXPECT_EQ(*parse_semantic_version("1.0.0-beta.1+b5"), (SemanticVersion{1, 0, 0, "beta.1", "b5"}));
  // In turn: nothing, too few parts, too many, a leading zero, a letter, an empty part and a
  // prefix.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.x.3", "1..3", "v1.2.3"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace morvane
