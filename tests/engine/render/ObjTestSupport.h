#pragma once

#include "CorePipeline.h"
#include "FileData.h"
#include "FileTestSupport.h"
#include "ObjModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace Vantorel::Testing {

// A unit cube around the origin: eight positions, six outward quads, no normals.
inline std::string cubeObj(const std::string& head = "") {
    return head
        + "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
          "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
          "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";
}

// Reads text into the model through the FileData a blob preview would pass.
inline bool readObjText(ObjModel& model, const std::string& text, const std::string& name = "memory.obj") {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    FileData data(Str(name.c_str()), int(text.size()), copy, true);
    return model.readOBJ(data);
}

// A model read from text through the FileData a blob preview would pass.
inline std::unique_ptr<ObjModel> objFromText(const std::string& text, const std::string& name = "memory.obj") {
    auto model = std::make_unique<ObjModel>(Str(name.c_str()));
    readObjText(*model, text, name);
    return model;
}

inline std::string errorOf(const Model& model) {
    return model.errorText().c_str() ? model.errorText().c_str() : "";
}

inline std::vector<int> values(const Array<int>& array) {
    return std::vector<int>(array.getData(), array.getData() + array.getNumElements());
}

// A model whose geometry, faces, edges and positions are all gone.
inline void expectEmpty(ObjModel& model) {
    EXPECT_EQ(model.positions().getNumElements(), 0);
    EXPECT_EQ(model.faceList().getCount(), 0);
    EXPECT_EQ(model.faceGroupList().getCount(), 0);
    EXPECT_EQ(model.geometries().getCount(), 0);
    EXPECT_EQ(model.edgeArray().getNumElements(), 0);
    EXPECT_EQ(model.vertexIndexTable().getNumElements(), 0);
    EXPECT_EQ(model.materialGroups().getNumElements(), 0);
}

// A fresh folder and the core asset pipeline, as the engine has them when models load.
class ObjFixture : public testing::Test {
protected:
    void SetUp() override { pipeline = buildCorePipeline(); }
    void TearDown() override { pipeline.reset(); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        filetest::writeBytes(path, text);
        return path;
    }
    std::unique_ptr<ObjModel> load(const std::string& path) {
        auto model = std::make_unique<ObjModel>(Str(path.c_str()));
        model->Load();
        return model;
    }

    filetest::TempFolder folder;
    std::unique_ptr<AssetPipeline> pipeline;
};

} // namespace Vantorel::Testing
