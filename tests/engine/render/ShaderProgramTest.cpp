/*
 * Runs ShaderProgram against a live GL device, from source text through compiling and linking to
 * uniforms that can be seen in a drawn pixel. The first test loads a pair of files and draws with
 * it, the second provokes one failure at each stage and compares the messages, and the third
 * writes several records to one file and reads them back. Records carry no seeking between them
 * here, so the reading order must repeat the writing order exactly. Each test gets its own
 * temporary folder from the fixture.
 */
#include "File.h"
#include "GLTestSupport.h"
#include "LoaderSupport.h"
#include "ShaderProgram.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

const char* vertexSource = "void main() { gl_Position = ftransform(); }\n";
// Each uniform contributes to the output colour, which matters because GL may drop an unused
// uniform and its lookup would then fail.
const char* fragmentSource = "uniform int count;\nuniform float level;\nuniform vec3 tint;\n"
                             "void main() { gl_FragColor = vec4(tint * level, 1.0) + vec4(0.0, 0.0, float(count) / "
                             "10.0, 0.0); }\n";

class ShaderProgramTest : public GLDeviceTest {
protected:
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned and a load straight afterwards sees the whole file.
    std::string write(const std::string& name, const char* text) {
        const std::string path = home.path().toStdString() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    brantel::test::TempHome home;
};

} // namespace

TEST_F(ShaderProgramTest, GoodPairLinksAndTakesIntFloatAndVectorUniforms) {
    write("tinted.vert", vertexSource);
    write("tinted.frag", fragmentSource);
    // The program is given the path without an extension; load() finds tinted.vert and tinted.frag
    // from it.
    ShaderProgram program((home.path().toStdString() + "/tinted").c_str());
    ASSERT_TRUE(program.load("")) << program.error().c_str();
    EXPECT_NE(program.handle(), 0u);
    EXPECT_NE(program.getLinkStatus(), 0);
    ASSERT_TRUE(program.addUniform(new ShaderUniform("count", 5)));
    ASSERT_TRUE(program.addUniform(new ShaderUniform("level", 0.8f)));
    ASSERT_TRUE(program.addUniform(new ShaderUniform("tint", 1.0f, 0.5f, 0.0f)));
    // An accepted uniform is left to the program, but a refused one stays with the caller, hence
    // the delete below.
    ShaderUniform* missing = new ShaderUniform("absent", 1);
    EXPECT_FALSE(program.addUniform(missing));
    EXPECT_STREQ(program.error().c_str(), "Error: can't find uniform variable \"absent\"\n");
    delete missing;

    device->CameraView2D();
    device->clear(Color(0, 0, 0, 1));
    ASSERT_TRUE(program.enable()) << program.error().c_str();
    device->DrawScreenQuad({0, 0}, {1, 1}, Color(1, 1, 1, 1));
    ASSERT_TRUE(program.disable());
    // The quad is tint * level = (0.8, 0.4, 0), plus count / 10 = 0.5 in blue. The clear colour
    // was black, so a quad that failed to draw could not pass.
    expectColour(probe(32, 32), Color(0.8f, 0.4f, 0.5f, 1), "uniforms in the fragment colour");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderProgramTest, FailuresCarryTheCompilerAndLinkerLogs) {
    ErrorLog log;
    ShaderProgram broken("broken");
    broken.vertexShader().setSource(vertexSource);
    // The missing semicolon makes the fragment shader fail to compile, so link() stops with that
    // shader's message and the program repeats it word for word.
    broken.fragmentShader().setSource("void main() { gl_FragColor = vec4(1.0) }\n");
    EXPECT_FALSE(broken.link());
    const std::string shaderError = broken.fragmentShader().error().c_str();
    EXPECT_NE(shaderError.find("Compiler/Linker error"), std::string::npos) << shaderError;
    EXPECT_NE(shaderError.find("error"), std::string::npos);
    EXPECT_EQ(std::string(broken.error().c_str()), shaderError);

    ShaderProgram unlinked("unlinked");
    unlinked.vertexShader().setSource(vertexSource);
    // helper() is declared but has no body, which is legal for a single shader, so the error
    // appears only when the program is linked.
    unlinked.fragmentShader().setSource("void helper();\nvoid main() { helper(); gl_FragColor = vec4(1.0); }\n");
    EXPECT_FALSE(unlinked.link());
    EXPECT_NE(std::string(unlinked.error().c_str()).find("Error linking program:\n"), std::string::npos)
        << unlinked.error().c_str();
    EXPECT_EQ(unlinked.handle(), 0u);
    EXPECT_TRUE(log.contains("Error linking program"));

    ShaderProgram absent((home.path().toStdString() + "/none").c_str());
    // Only the vertex source exists. The load fails on the fragment file, and the vertex handle of
    // 0 shows that both files are read before either is compiled.
    write("none.vert", vertexSource);
    EXPECT_FALSE(absent.load(""));
    EXPECT_EQ(std::string(absent.error().c_str()), std::string(absent.fragmentShader().error().c_str()));
    EXPECT_EQ(absent.vertexShader().handle(), 0u) << "nothing compiles before both sources load";
}

TEST_F(ShaderProgramTest, RecordsRoundTrip) {
    const std::string path = home.path().toStdString() + "/records.bin";
    {
        // The inner block ends the life of the writing File before the same path is opened for
        // reading.
        File file(File::create(path.c_str()));
        ShaderProgram program("tinted");
        program.vertexShader().setSource(vertexSource);
        program.fragmentShader().setSource(fragmentSource);
        ASSERT_TRUE(program.link());
        ASSERT_TRUE(program.addUniform(new ShaderUniform("level", 0.25f)));
        // A record whose uniform the program no longer has, then one it has.
        program.uniformList().append(new ShaderUniform("gone", 3));
        ASSERT_TRUE(program.addUniform(new ShaderUniform("tint", 0.1f, 0.2f, 0.3f)));
        ASSERT_TRUE(program.saveBin(file));
        ShaderUniform undefined;
        undefined.name = "undefined";
        ASSERT_TRUE(undefined.saveBin(file));
        ShaderUniform invalid("invalid", 1);
        // 7 is not a type the uniform knows. Saving still succeeds, and on loading the record is
        // consumed, the type kept and an error logged.
        invalid.type = 7;
        ASSERT_TRUE(invalid.saveBin(file));
        FragmentShader lone("lone", "lone.frag");
        lone.setSource("void main() {}\n");
        ASSERT_TRUE(lone.saveBin(file));
        // The marker follows the last record, so a loader that reads too few or too many bytes is
        // caught when it is read back.
        const int marker = 0x5eed;
        ASSERT_EQ(std::fwrite(&marker, 4, 1, file.getHandle()), 1u);
    }
    File file(File::openRead(path.c_str()));
    ShaderProgram program("");
    ErrorLog log;
    // The saved list is level, gone, tint. The failed lookup of "gone" makes the result false but
    // does not end the loop: tint is still read, leaving two uniforms and the file positioned at
    // the next record.
    EXPECT_FALSE(program.loadBin(file)) << "the lookup of the missing uniform fails";
    EXPECT_STREQ(program.name().c_str(), "tinted");
    EXPECT_NE(program.handle(), 0u);
    ASSERT_EQ(program.uniformList().getCount(), 2);
    ShaderUniform* level = program.uniformList().get(0);
    ShaderUniform* tint = program.uniformList().get(1);
    EXPECT_STREQ(level->name.c_str(), "level");
    EXPECT_EQ(level->type, 2);
    EXPECT_EQ(level->floatValue, 0.25f);
    EXPECT_GE(level->location, 0);
    EXPECT_EQ(tint->type, 3);
    EXPECT_EQ(tint->vec3Value[2], 0.3f);

    ShaderUniform undefined, invalid;
    ASSERT_TRUE(undefined.loadBin(file));
    EXPECT_EQ(undefined.type, 0);
    ASSERT_TRUE(invalid.loadBin(file));
    EXPECT_EQ(invalid.type, 7);
    EXPECT_TRUE(log.contains("ShaderUniform loadBin -> type is invalid !\n"));
    // A fragment record is read into a vertex shader on purpose. The object keeps its own type 1,
    // logs the mismatch with the stored 0, and still takes the source.
    VertexShader asVertex("", "");
    ASSERT_TRUE(asVertex.loadBin(file));
    EXPECT_EQ(asVertex.type(), 1);
    EXPECT_STREQ(asVertex.source().c_str(), "void main() {}\n");
    EXPECT_TRUE(log.contains("Type mismatch on shader loadBin !!! expecting 1 and found 0\n"));
    int marker = 0;
    ASSERT_EQ(std::fread(&marker, 4, 1, file.getHandle()), 1u);
    EXPECT_EQ(marker, 0x5eed) << "the file stays in step";

    // A float uniform also fills its integer value, truncated towards zero, so 2.9 gives 2 and not
    // 3.
    EXPECT_EQ(ShaderUniform("f", 2.9f).intValue, 2);
}
