// Debian 12's Vulkan headers (1.3.239) predate VK_EXT_layer_settings, which ggml's Vulkan back
// end names only to pass an option to the validation layer. These declarations have the
// extension's own layout and structure type, so the chain it builds is what newer headers build;
// a driver without the extension skips the structure, as the Vulkan rules require.
#pragma once
#include <vulkan/vulkan_core.h>  // not vulkan.hpp: the back end configures that before it includes it

#include <cstdint>
#include <vector>

#if VK_HEADER_VERSION < 261
namespace vk {
enum class LayerSettingTypeEXT : int32_t { eBool32 = 0 };
struct LayerSettingEXT {
  const char* pLayerName;
  const char* pSettingName;
  LayerSettingTypeEXT type;
  uint32_t valueCount;
  const void* pValues;
};
struct LayerSettingsCreateInfoEXT {
  explicit LayerSettingsCreateInfoEXT(const std::vector<LayerSettingEXT>& settings)
      : settingCount(static_cast<uint32_t>(settings.size())), pSettings(settings.data()) {}
  int32_t sType = 1000496000;  // VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT
  const void* pNext = nullptr;
  uint32_t settingCount;
  const LayerSettingEXT* pSettings;
};
}  // namespace vk
#endif
