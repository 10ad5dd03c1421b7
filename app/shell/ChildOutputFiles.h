#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace brantel {

struct ChildProcessRequest;

// Output files in place of pipes, for a program that must be able to finish what it began when
// Brantel ends first: a pipe whose reader died ends a writer part-way (git dies of it after its
// merge commit, before it removes MERGE_HEAD). The files lie in a private temporary folder and
// lose their names once the program holds them, so nothing is left behind either way; the
// caller reads what the program wrote from them as it comes.
class ChildOutputFiles {
public:
    ChildOutputFiles() = default;
    // Names a program that never started left are removed.
    ~ChildOutputFiles();
    ChildOutputFiles(const ChildOutputFiles&) = delete;
    ChildOutputFiles& operator=(const ChildOutputFiles&) = delete;

    // Names the files in the request for the streams it sends to no file of its own; false
    // when no folder could be made (the streams stay pipes).
    bool prepare(ChildProcessRequest& request);
    // Once the program has started: opens the files for reading and removes their names.
    void started();
    // What the program wrote since the last read; empty for a stream that is a pipe.
    QByteArray readOutput();
    QByteArray readErrors();
    bool holdsOutput() const { return output.isOpen(); }
    bool holdsErrors() const { return errors.isOpen(); }

private:
    void removeNames();

    QString outputPath;
    QString errorPath;
    QFile output;
    QFile errors;
};

} // namespace brantel
