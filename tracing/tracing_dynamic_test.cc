// libprotobuf's reflection as a second, independent oracle: the schema loaded from the
// descriptor that protoc builds, our bytes parsed and written back by a DynamicMessage.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <memory>

#include "encoding/proto/prototest/protoc.h"
#include "tracing/example_span.h"
#include "tracing/tracing.pb.h"

namespace tracing {
namespace {

namespace pt = encoding::proto::prototest;
namespace gp = google::protobuf;

// Builds the tracing schema at run time from protoc's descriptor set so each test can make a
// DynamicMessage of tracing.Span; SetUp skips the test when protoc is missing.
class DynamicSpan : public testing::Test {
 protected:
  void SetUp() override {
    if (pt::ProtocPath().empty()) GTEST_SKIP() << "protoc is not installed";
    auto [set, err] = pt::DescriptorSet({{pt::SourceDir() + "/tracing", pt::SourceDir()}, "tracing.proto"}, true);
    ASSERT_FALSE(err) << err.Text();
    gp::FileDescriptorSet files;
    ASSERT_TRUE(files.ParseFromString(set));
    // BuildFile needs a file's imports already in the pool and returns null otherwise, so the
    // files are built in the set's order.
    for (const auto& f : files.file()) ASSERT_NE(pool_.BuildFile(f), nullptr) << f.name();
    span_ = pool_.FindMessageTypeByName("tracing.Span");
    ASSERT_NE(span_, nullptr);
  }

  // The factory owns the prototype; each call returns a new, separately owned empty Span message.
  std::unique_ptr<gp::Message> New() { return std::unique_ptr<gp::Message>(factory_.GetPrototype(span_)->New()); }

  gp::DescriptorPool pool_;
  // Declared after pool_ so it is destroyed first, since the factory holds a pointer to the pool.
  gp::DynamicMessageFactory factory_{&pool_};
  const gp::Descriptor* span_ = nullptr;
};

TEST_F(DynamicSpan, ReadsOurBytesAndWritesThemBack) {
  Span ours = ExampleSpan(4, 5, 6);
  ours.Exchange->Response->StatusCode = -7;
  auto [bytes, err] = ours.Marshal();
  ASSERT_FALSE(err);

  auto m = New();
  ASSERT_TRUE(m->ParseFromString(bytes));
  // ShortDebugString and String() must give the same one-line text, which checks field names and
  // value formatting together.
  EXPECT_EQ(m->ShortDebugString(), ours.String()) << "the same text form";

  const gp::Reflection* r = m->GetReflection();
  auto field = [&](const gp::Descriptor* d, const char* name) { return d->FindFieldByName(name); };
  EXPECT_EQ(r->GetString(*m, field(span_, "name")), ours.Name);
  // Time is compared as its nanosecond count read through the unsigned 64-bit field.
  EXPECT_EQ(r->GetUInt64(*m, field(span_, "time")), static_cast<std::uint64_t>(ours.Time.Nanos()));
  EXPECT_EQ(r->FieldSize(*m, field(span_, "logs")), 4);
  EXPECT_EQ(r->FieldSize(*m, field(span_, "measures")), 6);
  const gp::Message& context = r->GetMessage(*m, field(span_, "context"));
  const gp::Descriptor* cd = context.GetDescriptor();
  EXPECT_EQ(context.GetReflection()->GetString(context, field(cd, "trace_id")), ours.Context.TraceID.Marshal());
  EXPECT_EQ(context.GetReflection()->FieldSize(context, field(cd, "parent_trace_ids")), 2);
  const gp::Message& exchange = r->GetMessage(*m, field(span_, "exchange"));
  const gp::Message& response = exchange.GetReflection()->GetMessage(exchange,
                                                                     field(exchange.GetDescriptor(), "response"));
  EXPECT_EQ(response.GetReflection()->GetInt32(response, field(response.GetDescriptor(), "status_code")), -7);
  const gp::Message& measure = r->GetRepeatedMessage(*m, field(span_, "measures"), 0);
  EXPECT_EQ(measure.GetReflection()->GetEnum(measure, field(measure.GetDescriptor(), "type"))->name(), "INCREMENT");

  Span back;
  // libprotobuf's own serialization of our bytes decodes back to an equal span.
  ASSERT_FALSE(back.Unmarshal(m->SerializeAsString()));
  EXPECT_TRUE(back.Equal(ours));
}

TEST_F(DynamicSpan, OurDecoderReadsWhatItBuilds) {
  auto m = New();
  const gp::Reflection* r = m->GetReflection();
  r->SetString(m.get(), span_->FindFieldByName("name"), "built");
  // The all-ones unsigned value comes back as a Duration of -1, so no bit is lost.
  r->SetUInt64(m.get(), span_->FindFieldByName("duration"), static_cast<std::uint64_t>(-1));
  gp::Message* tag = r->AddMessage(m.get(), span_->FindFieldByName("tags"));
  tag->GetReflection()->SetString(tag, tag->GetDescriptor()->FindFieldByName("name"), "k");
  // An empty tag is still a list element, so the decoded span has two.
  r->AddMessage(m.get(), span_->FindFieldByName("tags"));
  Span s;
  ASSERT_FALSE(s.Unmarshal(m->SerializeAsString()));
  EXPECT_EQ(s.Name, "built");
  EXPECT_EQ(s.Duration, Duration(-1));
  ASSERT_EQ(s.Tags.size(), 2u);
  EXPECT_EQ(s.Tags[0].Name, "k");
  EXPECT_TRUE(s.Context.TraceID.IsZero()) << "a context libprotobuf leaves out is a zero one";
}

}  // namespace
}  // namespace tracing
