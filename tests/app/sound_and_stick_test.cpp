// SPDX-License-Identifier: MIT
// SLOPE_SOUND chooses the speaker; a value the program does not know is refused in one line.

#include "app/sound_and_stick.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace slope {
namespace {

using ::testing::HasSubstr;

// Sets SLOPE_SOUND for one test and puts back what was there.
class SoundVariable final {
 public:
  explicit SoundVariable(const char* value) {
    if (const char* old = std::getenv("SLOPE_SOUND")) old_ = old;
    if (value != nullptr) {
      ::setenv("SLOPE_SOUND", value, 1);
    } else {
      ::unsetenv("SLOPE_SOUND");
    }
  }
  ~SoundVariable() {
    if (old_) {
      ::setenv("SLOPE_SOUND", old_->c_str(), 1);
    } else {
      ::unsetenv("SLOPE_SOUND");
    }
  }
  SoundVariable(const SoundVariable&) = delete;
  SoundVariable& operator=(const SoundVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(SoundChoiceFromEnvironment, KnowsSilentAndSdlAndNothingElse) {
  struct Case {
    const char* value;
    std::optional<SoundChoice> choice;  // nothing: refused
  };
  const Case cases[] = {
    {nullptr, SoundChoice::automatic},
    {"", SoundChoice::automatic},
    {"silent", SoundChoice::silent},
#if SLOPE_HAVE_SDL
    {"sdl", SoundChoice::sdl},
#else
    {"sdl", std::nullopt},
#endif
    {"SILENT", std::nullopt},
    {"loud", std::nullopt},
    {"silent ", std::nullopt},
  };
  for (const auto& c : cases) {
    SoundVariable variable(c.value);
    const auto choice = sound_choice_from_environment();
    const std::string shown = c.value ? c.value : "(unset)";
    if (c.choice) {
      ASSERT_TRUE(choice) << shown << ": " << choice.error();
      EXPECT_EQ(choice.value(), *c.choice) << shown;
    } else {
      ASSERT_FALSE(choice) << shown;
      EXPECT_THAT(choice.error(), HasSubstr("SLOPE_SOUND"));
      EXPECT_EQ(choice.error().find('\n'), std::string::npos);
    }
  }
}

TEST(SoundAndStick, SilentIsSilentAndMuteWinsOverSdl) {
  // Neither opens SDL's sound, so neither needs a sound card.
  for (const auto& [choice, mute] :
       {std::pair{SoundChoice::silent, false}, std::pair{SoundChoice::sdl, true}}) {
    SoundAndStick sound_and_stick(choice, mute);
    EXPECT_NE(dynamic_cast<SilentToneOutput*>(&sound_and_stick.tones()), nullptr);
  }
}

}  // namespace
}  // namespace slope
