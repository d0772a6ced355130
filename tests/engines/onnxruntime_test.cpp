// Smoke test of ONNX Runtime on the generated CTC model: a session with a fixed intra-op thread
// count runs on [1, 64, T] features and gives a rank-3 float output of the expected shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <onnxruntime_cxx_api.h>

namespace {

// These two sizes must match the generated model: the second dimension of the input features and
// the last dimension of the output.
constexpr int64_t kBands = 64;
constexpr int64_t kClasses = 257;

class OnnxEngine : public ::testing::Test {
 protected:
  // Both tests share one session, so the model is loaded once for the suite. The session is built
  // from the environment, which therefore has to exist first.
  static void SetUpTestSuite() {
    env_ = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_WARNING, "engines-test");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(2);
    session_ = std::make_unique<Ort::Session>(*env_, MORVANE_ONNX_FIXTURE, options);
  }
  static void TearDownTestSuite() {
    // The session goes first because it must not outlive the environment it was created in.
    session_.reset();
    env_.reset();
  }

  static inline std::unique_ptr<Ort::Env> env_;
  static inline std::unique_ptr<Ort::Session> session_;
};

TEST_F(OnnxEngine, DeclaresTheTwoNamedInputsAndOneOutput) {
  Ort::AllocatorWithDefaultOptions allocator;
  ASSERT_EQ(session_->GetInputCount(), 2u);
  EXPECT_EQ(std::string(session_->GetInputNameAllocated(0, allocator).get()), "features");
  EXPECT_EQ(std::string(session_->GetInputNameAllocated(1, allocator).get()), "feature_lengths");
  EXPECT_EQ(session_->GetOutputCount(), 1u);
}

// Output frames are four input frames apart; each frame's strongest band m wins class m + 1.
TEST_F(OnnxEngine, RunsOnFeaturesOfAnyLength) {
  struct Case {
    int64_t frames;
    int64_t out_frames;
  };
  // The expected count is the input length divided by four, rounded up: 1 and 4 frames give 1, 5
  // gives 2, and 50 gives 13.
  for (const Case c : {Case{1, 1}, Case{4, 1}, Case{5, 2}, Case{50, 13}}) {
    SCOPED_TRACE(c.frames);
    const int64_t t = c.frames;
    // Quiet everywhere (log energy -20) except one loud band per frame, laid out band-major.
    std::vector<float> features(size_t(kBands * t), -20.0f);
    // Band-major means index = band * t + frame. With t = 50, frame 4 is loud in band 4, at index
    // 4 * 50 + 4 = 204. The remainder keeps the band below 64 for longer inputs.
    for (int64_t f = 0; f < t; ++f) features[size_t((f % kBands) * t + f)] = 5.0f;
    std::array<int64_t, 1> lengths{t};
    const std::array<int64_t, 3> features_shape{1, kBands, t};
    const std::array<int64_t, 1> lengths_shape{1};

    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // These tensors wrap the caller's buffers without copying, so features and lengths must stay
    // alive and keep their storage until Run returns.
    std::array<Ort::Value, 2> inputs{
        Ort::Value::CreateTensor<float>(memory, features.data(), features.size(),
                                        features_shape.data(), features_shape.size()),
        Ort::Value::CreateTensor<int64_t>(memory, lengths.data(), lengths.size(),
                                          lengths_shape.data(), lengths_shape.size())};
    const std::array<const char*, 2> input_names{"features", "feature_lengths"};
    const std::array<const char*, 1> output_names{"log_probs"};

    std::vector<Ort::Value> outputs =
        session_->Run(Ort::RunOptions{nullptr}, input_names.data(), inputs.data(), inputs.size(),
                      output_names.data(), output_names.size());
    // This stops the test before outputs[0] is read from an empty list.
    ASSERT_EQ(outputs.size(), 1u);
    const auto info = outputs[0].GetTensorTypeAndShapeInfo();
    EXPECT_EQ(info.GetElementType(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    EXPECT_EQ(info.GetShape(), (std::vector<int64_t>{1, c.out_frames, kClasses}));

    const float* data = outputs[0].GetTensorData<float>();
    for (int64_t i = 0; i < c.out_frames; ++i) {
      const float* row = data + i * kClasses;
      const int64_t best = std::max_element(row, row + kClasses) - row;
      // Output frame i reflects input frame 4 * i. For i = 12 that is frame 48, loud in band 48,
      // so class 49 must win.
      EXPECT_EQ(best, (i * 4) % kBands + 1) << "output frame " << i;
    }
  }
}

}  // namespace
