#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../io/screen_test_support.h"
#include "platform/commands/overlay.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::platform {
namespace {

namespace fs = std::filesystem;

const std::string kWindowEnvironment =
    std::string("PROMPT=Type EXIT to return to Tessaro...$_$P$G") + '\0' + "OVERLAYED=Y";

std::string value_of(const Environment& env, const std::string& name) {
    for (const auto& [n, v] : env)
        if (n == name) return v;
    return "<unset>";
}

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest() : rig({{'C', dir.string()}}), overlay(*rig.machine, *rig.screen) {
        fs::create_directories(dir / "SUB");
        rig.machine->dos.set_current_drive('C');
    }

    test_support::TempDir dir{"tessaro-overlay"};
    testing::Pc rig;
    Overlay overlay;
};

TEST_F(OverlayTest, ACommandOf116CharactersOrMoreIsRefusedUnrun) {
    const std::string long_line = "echo " + std::string(111, 'x');  // 116 characters
    ASSERT_EQ(long_line.size(), 116u);
    EXPECT_FALSE(overlay.OVERLAY(long_line, 0, "", ""));
    EXPECT_TRUE(rig.console->children.empty());
    EXPECT_TRUE(overlay.OVERLAY(long_line.substr(1), 0, "", ""));
    EXPECT_EQ(rig.console->children.size(), 1u);
}

TEST_F(OverlayTest, TheChildSeesTheEnvironmentAdditionsAndRunsInTheDosDirectory) {
    ASSERT_FALSE(rig.machine->dos.change_directory("\\SUB"));
    const std::string env = std::string("FOO=bar baz") + '\0' + "OVERLAYED=Y" + '\0' + "=junk";
    EXPECT_TRUE(overlay.OVERLAY("echo \"$FOO|$OVERLAYED\"; pwd", 256, "", env));
    EXPECT_EQ(overlay.last_result().output, "bar baz|Y\n" + (dir / "SUB").string() + "\n");
    ASSERT_EQ(rig.console->children.size(), 1u);
    EXPECT_EQ(rig.console->children[0].memory_kb, 256);
    EXPECT_EQ(rig.console->children[0].environment.size(), 2u);
}

TEST_F(OverlayTest, TreeRunsBuiltInWithItsRedirection) {
    EXPECT_TRUE(overlay.OVERLAY("TREE>DIR.TXT", 0, "", ""));
    EXPECT_TRUE(rig.console->children.empty());
    EXPECT_NE(test_support::slurp(dir / "DIR.TXT").find("Path: \\SUB\r\n"), std::string::npos);
}

TEST_F(OverlayTest, AnInteractiveShellGetsTheDosWindowPromptAndItsStartFileGoesAfterwards) {
    EXPECT_TRUE(overlay.OVERLAY("", 0, "", kWindowEnvironment));
    ASSERT_EQ(rig.console->children.size(), 1u);
    const auto& req = rig.console->children[0];
    EXPECT_TRUE(req.command_line.empty());
    EXPECT_EQ(value_of(req.environment, "OVERLAYED"), "Y");
    EXPECT_EQ(value_of(req.environment, "PS1"), "Type EXIT to return to Tessaro...\n$PWD>");
    const std::string rc = value_of(req.environment, "ENV");
    EXPECT_NE(rc, "<unset>");
    EXPECT_FALSE(fs::exists(rc));
}

TEST_F(OverlayTest, InTheShellEXITInAnyCaseLeavesIt) {
    for (const char* word : {"EXIT", "Exit", "eXiT"}) {
        std::string rc;
        Environment env = interactive_shell_environment(parse_environment(kWindowEnvironment), 'C', rc);
        pc::ChildRequest r;
        r.command_line = std::string("printf 'cd /\\n") + word + "\\necho still here\\n' | sh -i 2>&1";
        r.host_directory = dir.string();
        r.environment = env;
        auto result = pc::run_child_process(r, true);
        ::unlink(rc.c_str());
        EXPECT_EQ(result.output.find("still here"), std::string::npos) << word << ": " << result.output;
    }
}

TEST_F(OverlayTest, TheDosWindowShowsItsPromptOnTheLineAboveThePath) {
    std::string rc;
    Environment env = interactive_shell_environment(parse_environment(kWindowEnvironment), 'C', rc);
    pc::ChildRequest r;
    r.command_line = "printf 'cd /\\nEXIT\\necho still here\\n' | sh -i 2>&1";
    r.host_directory = dir.string();
    r.environment = env;
    auto result = pc::run_child_process(r, true);
    ::unlink(rc.c_str());
    EXPECT_NE(result.output.find("Type EXIT to return to Tessaro...\n/>"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("still here"), std::string::npos) << result.output;
}

struct PromptCase {
    const char* prompt;
    const char* ps1;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << '"' << c.prompt << '"'; }

class PromptTranslation : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptTranslation, BecomesAShellPromptThatRunsNothing) {
    EXPECT_EQ(prompt_to_ps1(GetParam().prompt, 'D'), GetParam().ps1);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptTranslation,
    ::testing::Values(PromptCase{"$P$G", "$PWD>"}, PromptCase{"$p$g", "$PWD>"},
                      PromptCase{"a$_b", "a\nb"}, PromptCase{"$Q$L$B$N", "=<|D"},
                      PromptCase{"$$5 `rm x` \\w 'q'", "5 rm x w q"}, PromptCase{"x$", "x"}));

TEST_F(OverlayTest, OUseextReturnsThePreviousSetting) {
    EXPECT_FALSE(overlay.O_USEEXT(true));
    EXPECT_TRUE(overlay.O_USEEXT(false));
    EXPECT_FALSE(overlay.use_extended());
}

}  // namespace
}  // namespace tessaro::platform
