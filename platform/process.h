// Starting programs with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
  int exitCode = -1;        // the program's exit status; -1 when it could not start or was killed
  std::string output;       // what it wrote to standard output and standard error
};

// argv[0] is looked up in PATH when it has no slash. workingDirectory empty: the current one.
// standardInput (may be null) is written to the program's input, which is then closed.
// timeoutSeconds > 0 (program time) kills the program when it runs longer.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const std::string* standardInput, double timeoutSeconds = 0);

}  // namespace platform
