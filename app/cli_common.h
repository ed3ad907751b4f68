// What the modes of orlisk-cli share: the usage error, and writing an output
// file (or standard output) with the reason when it fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orlisk {
struct ConfRead;
}

namespace orlisk::cli {

struct OptionTable;

// Prints the message and the hint to --help on standard error; returns 2.
int usageError(const std::string& message);

// Writes content to path ("-": standard output) through a temporary file;
// on failure prints "PATH could not be written: REASON" and sets failed.
bool writeOutput(const std::string& path, std::string_view content, bool& failed);

// Whether two paths name the same existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

// Writes whole lines straight to a file descriptor: a line is on its way out
// before the next beacon is decoded.
class LineOutput {
public:
    LineOutput() = default;
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;
    ~LineOutput();
    // "-" is standard output; a block device is refused.
    bool open(const std::string& path, std::string& error);
    bool write(std::string_view text);
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
    std::string error_;
};

// From now on SIGINT, SIGTERM and SIGHUP end the run cleanly instead of
// killing it: each is noted (stopSignal()) and written into a pipe whose read
// end is returned (-1, with errno, when there is no pipe). An event loop
// watches the pipe, so that a signal ends the run between two events with
// its summary and whatever it holds committed; a run without one polls
// stopSignal().
int stopSignalPipe();
// The last of those signals received; 0 while none was.
int stopSignal();
// Takes the signals that are waiting off the pipe.
void drainStopSignals(int readFd);

// A reader that goes away (SIGPIPE) and the file size limit (SIGXFSZ) make a
// write fail with EPIPE or EFBIG, to be reported, instead of killing the run.
void ignoreWriteSignals();

// conf.ini, found as the window finds it and read once; a candidate passed
// over, a file that cannot be read and an unknown key are said on standard
// error.
ConfRead readConfIni();

// From now on std::cerr writes no control byte but the line end: whatever it
// says of an input (a file name, a time text, a server's answer) reaches the
// terminal as text, each such byte as \xHH (a C1 control character in UTF-8
// as its two bytes so).
void guardStandardError();

// Whether `name` is one of the arguments before a "--".
bool hasOption(const std::vector<std::string>& args, std::string_view name);

// The batch decoder: decodes files and writes the CSV export (the default mode).
int runDecode(const std::vector<std::string>& args);
// Its options over options nobody reads: for choosing the mode.
OptionTable decodeOptionTable();

}  // namespace orlisk::cli
