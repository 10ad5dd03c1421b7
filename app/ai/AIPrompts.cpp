// The prompt templates of the file actions. "{FILENAME}" stands for the file's path.
#include "AIPrompts.h"

namespace brantel::ai::prompts {

// The text ends with "Now, analyze the following file content ...:" and a line break, so the
// source text has to come directly after it; anything placed in between would be taken as part of
// the file. A const pointer at namespace scope is local to its file by default. The extern
// declaration in AIPrompts.h, included above, is what lets other files link to this one.
const char* const complexity =
    "Perform a complexity analysis on the following C++ source code from the file: {FILENAME}.\n"
    "Assess how hard the code is to understand, test and change, and give concrete findings.\n\n"
    "### Complexity Analysis Guidelines:\n"
    "1. **Cyclomatic Complexity:**\n"
    "   - Estimate the cyclomatic complexity of each function and name the most complex ones.\n"
    "   - Point out deeply nested conditions and long chains of branches.\n"
    "   - Suggest where a function could be split to lower its complexity.\n"
    "2. **Readability Score:**\n"
    "   - Rate the readability of the file on a scale from 1 (hard) to 10 (easy) and say why.\n"
    "   - Note unclear names, long functions and missing structure.\n"
    "3. **Code Structure:**\n"
    "   - Describe how the file is organised into classes, functions and modules.\n"
    "   - Identify duplicated logic and responsibilities that are mixed together.\n"
    "   - Judge whether the dependencies between the parts are reasonable.\n"
    "4. **Control Flow:**\n"
    "   - Explain the main paths through the code, including loops, early returns and error paths.\n"
    "   - Flag control flow that is hard to follow, such as goto, deep recursion or hidden side effects.\n"
    "5. **Best Practices for Maintainability:**\n"
    "   - Recommend changes that would make the code easier to maintain and test.\n"
    "   - Mention modern C++ features that would simplify the code.\n"
    "   - Keep every recommendation specific to this file.\n\n"
    "Present the analysis with one section per guideline, followed by a short overall verdict.\n\n"
    "Now, analyze the following file content and provide a detailed complexity analysis:\n";

// Adjacent string literals are joined at compile time into one text, so each piece needs its own
// "\n"; leaving one out would run two guidelines together on one line. The template asks for prose
// and carries no diff rules, so the reply is meant to be read and not applied to the file.
const char* const explanation =
    "Analyze the following C++ source code from the file: {FILENAME}.\n"
    "Explain in plain English what the code does, for a reader who knows programming but not this code.\n\n"
    "### Explanation Guidelines:\n"
    "1. **Function Breakdown:**\n"
    "   - For each function or method, say what it is for, what it takes and what it returns.\n"
    "   - Mention the classes and data structures it works with.\n"
    "2. **Step-by-Step Execution:**\n"
    "   - Walk through the main flow of the code in the order it runs.\n"
    "   - Explain what happens to the data at each step.\n"
    "3. **Complex Logic Explanation:**\n"
    "   - Explain algorithms, tricky conditions and non-obvious calculations in simple terms.\n"
    "   - Point out assumptions the code makes and edge cases it handles.\n\n"
    "Now, analyze the following file content and provide a detailed explanation:\n";

// Shared tail for the templates that want a patch back: codeStyle and refactor both append it, so
// an edit here changes both prompts. It must stand above them in this file because their
// initialisers name it. The pointer is set at compile time, so it is valid when those strings are
// built at program start. The closing blank line keeps it apart from whatever is appended next.
static const char* const promptDiffInstructions =
    "### **Formatting Instructions :**\n"
    "- Output the changes as a unified diff of the file, showing only the differences.\n"
    "- Prefix every removed line with \"-\" and every added line with \"+\"; keep unchanged context lines "
    "with a leading space.\n"
    "- Start each change with a hunk header of the form @@ -start,count +start,count @@.\n"
    "- Do not output the whole file, explanations or any text outside the diff.\n\n";

// Built as a std::string because a literal cannot be joined to the promptDiffInstructions pointer
// with "+"; wrapping the first part gives the operator a string to start from. The order is
// guidelines, diff rules, then the sentence that introduces the file content, which has to stay
// last. The joining happens during static initialisation, so an initialiser of a global in another
// file must not rely on this text being there already.
const std::string codeStyle = std::string(
    "Reformat the following C++ source code from the file: {FILENAME}.\n"
    "Apply consistent formatting and naming without changing what the code does.\n\n"
    "### Style Fix Guidelines:\n"
    "1. **Indentation and Formatting:**\n"
    "   - Indent with 4 spaces per level; never use tabs.\n"
    "   - Put one statement per line and keep lines reasonably short.\n"
    "   - Place braces and spaces consistently throughout the file.\n"
    "2. **Variable and Function Naming:**\n"
    "   - Use camelCase for variables and functions.\n"
    "   - Use PascalCase for classes and structs.\n"
    "   - Replace unclear abbreviations with descriptive names.\n"
    "3. **Code Structure and Readability:**\n"
    "   - Group related declarations and separate logical blocks with blank lines.\n"
    "   - Remove dead code and redundant statements.\n"
    "4. **Error Handling and Edge Cases:**\n"
    "   - Keep existing error handling; make unchecked results and missing checks visible.\n"
    "5. **Best Practices:**\n"
    "   - Prefer const correctness, references over copies, and standard library facilities.\n\n") +
    promptDiffInstructions + "Now, reformat the following file content according to these best practices:\n";

// The tags named here, @param and @return, are the ones Doxygen and Javadoc both understand, which
// fits the choice of styles offered in the second line. No diff format is requested, so the
// documentation comes back as free text and not as changes to the file.
const char* const documentation =
    "Analyze the following C++ source code from the file: {FILENAME}.\n"
    "Generate structured documentation for it in a formal style such as Doxygen or Javadoc.\n\n"
    "### Documentation Guidelines:\n"
    "1. **Function Documentation:**\n"
    "   - Document every function with a brief description, its parameters (@param), its return value "
    "(@return) and the errors it reports.\n"
    "2. **Class and Struct Documentation:**\n"
    "   - Describe the purpose of each class and struct, its important members and how it is meant to be used.\n"
    "3. **Inline Comments:**\n"
    "   - Suggest short inline comments for non-obvious statements and calculations.\n\n"
    "Now, analyze the following file content and generate structured documentation:\n";

// This template has no {FILENAME} placeholder, so substituting the path leaves it unchanged and
// the model sees only the file content that follows. It asks for recent changes to be inferred
// from the code itself, so the answer is the model's estimate and not a record taken from the
// repository.
const char* const blame =
    "Analyze the following file and provide a breakdown of the most recent changes in plain language.\n\n"
    "### Git Blame Guidelines:\n"
    "1. **Recent Commits Overview:**\n"
    "   - Summarise which parts of the file look most recently changed and what they are about.\n"
    "2. **Line-by-Line Explanation:**\n"
    "   - Explain the important lines of those parts and what they do.\n"
    "3. **Why the Changes Were Made:**\n"
    "   - Infer the likely reasons for the changes from the code itself.\n"
    "4. **Impact of Changes:**\n"
    "   - Describe how the changes affect the behaviour, performance and risks of the code.\n\n"
    "Now, analyze the following file content and provide a detailed explanation of the recent changes:\n";

// Meant for a whole source file, with the path filled in and the content following the last line.
// Commit text takes another route: AIProcessor::buildSecurityAuditPrompt receives it together with
// a keyword list, so a change to the guidelines here concerns the file audit.
const char* const security =
    "Perform a security audit on the following C++ source code from the file: {FILENAME}.\n"
    "Report every weakness with its location, its risk and a suggested fix.\n\n"
    "### Security Audit Guidelines:\n"
    "1. **General Security Best Practices:**\n"
    "   - Look for buffer overflows, unchecked sizes, use after free and undefined behaviour.\n"
    "   - Flag hard-coded secrets and unsafe defaults.\n"
    "2. **Injection and Data Handling:**\n"
    "   - Check how outside input reaches SQL, shell commands, paths and format strings.\n"
    "   - Verify that input is validated and output encoded.\n"
    "3. **Access Control and Authentication:**\n"
    "   - Check that permissions, logins and tokens are verified before protected work is done.\n"
    "4. **Concurrency and Race Conditions:**\n"
    "   - Look for shared data without locks, time-of-check to time-of-use gaps and deadlocks.\n"
    "5. **External Dependencies:**\n"
    "   - Note risky libraries, system calls and network or file access.\n\n"
    "Now, analyze the following file content and provide a detailed security audit:\n";

// Unlike codeStyle, this one ends with the shared diff rules and has no closing sentence to
// introduce the file. The blank line at the end of promptDiffInstructions is therefore all that
// separates the rules from the text appended after them. As with codeStyle, the string is
// assembled at program start.
const std::string refactor = std::string(
    "Analyzeand refactor the following C++ source code from the file : {FILENAME}.\n\n"
    "### Refactoring Guidelines:\n"
    "1. **Readability:**\n"
    "   - Use clear names, short functions and consistent formatting.\n"
    "   - Remove duplicated code and dead code.\n"
    "2. **Efficiency:**\n"
    "   - Avoid needless copies, repeated work and unsuitable data structures.\n"
    "3. **Maintainability:**\n"
    "   - Separate responsibilities, reduce coupling and keep the behaviour unchanged.\n\n") +
    promptDiffInstructions;

// Carries its own diff rules instead of promptDiffInstructions, because here only added comment
// lines are wanted and existing lines must stay as they are. The sample hunk has to add up, since
// the model is likely to copy its form: the old side has 3 lines (a blank one, the signature and
// the return), and 4 "+" lines bring the new side to 7, hence "-10,3 +10,7". Context lines start
// with one extra space, so the return line has five: one marker and four of indentation. Whoever
// edits the sample must recount the header.
const char* const comments =
    "You are an expert C++ developer. Add concise Doxygen-style comments to the following source file.\n"
    "Write one comment block for each function and method that explains its purpose, its parameters and "
    "its return value.\n\n"
    "Deliver the result as a unified diff only. Only output diffs, not thinking or other info.\n\n"
    "Formatting rules:\n"
    "- Place each comment block directly above the declaration it describes.\n"
    "- Keep the indentation of the surrounding code.\n"
    "- Prefix every line of a comment block with \"+\".\n"
    "- Do not change any logic, names or existing lines.\n"
    "- Start each change with a hunk header of the form @@ -start,count +start,count @@.\n\n"
    "Example:\n"
    "@@ -10,3 +10,7 @@\n"
    " \n"
    "+/**\n"
    "+ * @brief Adds two numbers.\n"
    "+ * @return The sum of a and b.\n"
    "+ */\n"
    " int add(int a, int b) {\n"
    "     return a + b;\n\n";

} // namespace brantel::ai::prompts
