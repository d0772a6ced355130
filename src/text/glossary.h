// The built-in glossary: names that Russian speakers say in Russian but write in Latin letters.
#pragma once

#include <string_view>

namespace morvane {

// UTF-8 lines ended by CR LF: "Как писать | как это звучит, вариант, …", "#" comments.
extern const std::string_view kBuiltinGlossary;

}  // namespace morvane
