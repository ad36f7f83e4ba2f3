/*
 * Writes a small Pascal project and a library folder into a temporary tree, then runs the tool
 * there with its cache and settings pointed at a second temporary folder. Which builds its command
 * line and goes through Run, so both get the same private environment.
 */
#include "tests/cli/uIndexCommandTree.h"

#include <gtest/gtest.h>

namespace cli_test {

TIndexCommandTree::TIndexCommandTree() : TSampleTree({})
{
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor; a failure is recorded and the tree is still written.
    EXPECT_TRUE(FHome.isValid());
    Write("proj/Demo.dpr", "program Demo;\n\nuses\n  uMain in 'uMain.pas';\n\nbegin\nend.\n");
    Write("proj/uMain.pas", "unit uMain;\n\ninterface\n\ntype\n  TShared = class\n  end;\n\n"
                            "procedure Helper;\n\nimplementation\n\nprocedure Helper;\nbegin\n"
                            "end;\n\nend.\n");
    Write("lib/Shared.pas", "unit Shared;\n\ninterface\n\ntype\n  TShared = record\n  end;\n\n"
                            "const\n  Limit = 10;\n\n{$IFDEF TRACE}\nvar\n  Flag: Boolean;\n"
                            "{$ENDIF}\n\nimplementation\n\nvar\n  Hidden: Integer;\n\nend.\n");
    Write("lib/Demo.Dates.pas",
          "unit Demo.Dates;\n\ninterface\n\nfunction Today: Integer;\n\nimplementation\n\n"
          "function Today: Integer;\nbegin\n  Result := 0;\nend;\n\nend.\n");
}

TRun TIndexCommandTree::Run(const std::vector<std::string>& args,
                            std::vector<std::string> env) const
{
    const std::string home = FHome.path().toStdString();
    // The caller's variables last: they win over these.
    env.insert(env.begin(),
               {"XDG_CACHE_HOME=" + home + "/cache", "XDG_CONFIG_HOME=" + home + "/config"});
    return RunTessaly(args, Root(), env);
}

TRun TIndexCommandTree::Which(const std::vector<std::string>& args) const
{
    // The paths are relative to the tree's root, where Run starts the tool. Passing {"TShared"}
    // gives: which --project proj/Demo.dpr --library-path lib TShared.
    std::vector<std::string> all = {"which", "--project", "proj/Demo.dpr", "--library-path", "lib"};
    all.insert(all.end(), args.begin(), args.end());
    return Run(all);
}

} // namespace cli_test
