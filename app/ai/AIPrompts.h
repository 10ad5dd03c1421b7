#pragma once

#include <string>

// The long prompt templates of the prompt actions (AIProcessor).
namespace brantel::ai::prompts {

extern const char* const complexity;
extern const char* const explanation;
extern const std::string codeStyle;
extern const char* const documentation;
extern const char* const blame;
extern const char* const security;
extern const std::string refactor;
extern const char* const comments;

} // namespace brantel::ai::prompts
