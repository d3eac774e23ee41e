#include "platform/composition/expression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/composition/composition.h"

namespace tavrin::platform::composition {

struct Expression::Node {
  enum class Kind { Number, Path, Call, Member, Unary, Binary, Ternary } kind = Kind::Number;
  double number = 0;
  std::vector<std::string> path;  // Path: names; Call: callee; Member: one name
  std::string op;
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

constexpr int kMaxNesting = 64;

using NodePtr = std::unique_ptr<Expression::Node>;

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Expected<NodePtr> parse_all() {
    auto n = ternary();
    if (!n) return n;
    skip();
    if (i_ != s_.size()) return error("unexpected text");
    return n;
  }

 private:
  tl::unexpected<Failure> error(std::string_view what) const {
    return fail("expression_syntax", std::string(what) + " at " + std::to_string(i_));
  }
  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool eat(std::string_view t) {
    skip();
    if (s_.substr(i_, t.size()) == t) {
      i_ += t.size();
      return true;
    }
    return false;
  }
  static NodePtr make(Expression::Node::Kind k) {
    auto n = std::make_unique<Expression::Node>();
    n->kind = k;
    return n;
  }
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  Expected<NodePtr> ternary() {
    DepthGuard g(depth_);
    if (depth_ > kMaxNesting) return error("nested too deep");
    auto c = binary(0);
    if (!c) return c;
    if (!eat("?")) return c;
    auto a = ternary();
    if (!a) return a;
    if (!eat(":")) return error("expected ':'");
    auto b = ternary();
    if (!b) return b;
    auto n = make(Expression::Node::Kind::Ternary);
    n->args.push_back(std::move(*c));
    n->args.push_back(std::move(*a));
    n->args.push_back(std::move(*b));
    return n;
  }

  // Precedence levels, lowest first.
  static int level_of(std::string_view op) {
    if (op == "||") return 0;
    if (op == "&&") return 1;
    if (op == "==" || op == "!=" || op == ">=" || op == "<=" || op == ">" || op == "<") return 2;
    if (op == "+" || op == "-") return 3;
    return 4;  // * /
  }
  std::optional<std::string> peek_op() {
    skip();
    static const char* ops[] = {"||", "&&", "==", "!=", ">=", "<=", ">", "<", "+", "-", "*", "/"};
    for (const char* o : ops) {
      if (s_.substr(i_, std::char_traits<char>::length(o)) == o) return std::string(o);
    }
    return std::nullopt;
  }

  Expected<NodePtr> binary(int level) {
    if (level > 4) return unary();
    auto left = binary(level + 1);
    if (!left) return left;
    for (;;) {
      auto op = peek_op();
      if (!op || level_of(*op) != level) return left;
      i_ += op->size();
      auto right = binary(level + 1);
      if (!right) return right;
      auto n = make(Expression::Node::Kind::Binary);
      n->op = *op;
      n->args.push_back(std::move(*left));
      n->args.push_back(std::move(*right));
      left = std::move(n);
      if (level == 2) return left;  // comparisons do not chain
    }
  }

  Expected<NodePtr> unary() {
    DepthGuard g(depth_);
    if (depth_ > kMaxNesting) return error("nested too deep");
    if (eat("-")) {
      auto a = unary();
      if (!a) return a;
      auto n = make(Expression::Node::Kind::Unary);
      n->op = "-";
      n->args.push_back(std::move(*a));
      return n;
    }
    if (eat("!")) {
      auto a = unary();
      if (!a) return a;
      auto n = make(Expression::Node::Kind::Unary);
      n->op = "!";
      n->args.push_back(std::move(*a));
      return n;
    }
    return postfix();
  }

  std::string ident() {
    skip();
    const std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }

  Expected<NodePtr> args_into(NodePtr& n) {
    if (!eat(")")) {
      for (;;) {
        auto a = ternary();
        if (!a) return a;
        n->args.push_back(std::move(*a));
        if (eat(")")) break;
        if (!eat(",")) return error("expected ',' or ')'");
        if (n->args.size() > 16) return error("too many arguments");
      }
    }
    return NodePtr{};
  }

  Expected<NodePtr> postfix() {
    skip();
    NodePtr base;
    if (i_ >= s_.size()) return error("unexpected end");
    const char c = s_[i_];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const std::string rest(s_.substr(i_, 64));
      char* end = nullptr;
      const double v = std::strtod(rest.c_str(), &end);
      if (end == rest.c_str()) return error("bad number");
      i_ += static_cast<std::size_t>(end - rest.c_str());
      if (i_ < s_.size() && (s_[i_] == 'f' || s_[i_] == 'F')) ++i_;
      base = make(Expression::Node::Kind::Number);
      base->number = v;
    } else if (c == '(') {
      ++i_;
      auto inner = ternary();
      if (!inner) return inner;
      if (!eat(")")) return error("expected ')'");
      base = std::move(*inner);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      base = make(Expression::Node::Kind::Path);
      base->path.push_back(ident());
      while (true) {
        skip();
        if (i_ < s_.size() && s_[i_] == '.' && i_ + 1 < s_.size() &&
            (std::isalpha(static_cast<unsigned char>(s_[i_ + 1])) || s_[i_ + 1] == '_')) {
          ++i_;
          base->path.push_back(ident());
          if (base->path.size() > 16) return error("path too long");
        } else {
          break;
        }
      }
      if (eat("(")) {
        base->kind = Expression::Node::Kind::Call;
        auto r = args_into(base);
        if (!r) return r;
      }
    } else {
      return error("unexpected character");
    }
    // Members of a parenthesised value or a call's result.
    while (true) {
      skip();
      if (i_ < s_.size() && s_[i_] == '.' && base->kind != Expression::Node::Kind::Path) {
        ++i_;
        auto m = make(Expression::Node::Kind::Member);
        m->path.push_back(ident());
        if (m->path.back().empty()) return error("expected a member name");
        m->args.push_back(std::move(base));
        base = std::move(m);
      } else {
        break;
      }
    }
    return base;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

tl::unexpected<Failure> type_error(std::string_view what) { return fail("expression_type", std::string(what)); }
tl::unexpected<Failure> ref_error(std::string_view what) { return fail("expression_reference", std::string(what)); }

bool as_bool(const Value& v) {
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const double* d = std::get_if<double>(&v)) return *d != 0;
  return false;
}

template <class F>
std::optional<Value> componentwise(const Value& a, const Value& b, F f) {
  if (auto* x = std::get_if<double>(&a)) {
    if (auto* y = std::get_if<double>(&b)) return Value(f(*x, *y));
    if (auto* y = std::get_if<Vector2>(&b)) return Value(Vector2{f(*x, y->x), f(*x, y->y)});
    if (auto* y = std::get_if<Vector3>(&b)) return Value(Vector3{f(*x, y->x), f(*x, y->y), f(*x, y->z)});
  }
  if (auto* x = std::get_if<Vector2>(&a)) {
    if (auto* y = std::get_if<Vector2>(&b)) return Value(Vector2{f(x->x, y->x), f(x->y, y->y)});
    if (auto* y = std::get_if<double>(&b)) return Value(Vector2{f(x->x, *y), f(x->y, *y)});
  }
  if (auto* x = std::get_if<Vector3>(&a)) {
    if (auto* y = std::get_if<Vector3>(&b)) return Value(Vector3{f(x->x, y->x), f(x->y, y->y), f(x->z, y->z)});
    if (auto* y = std::get_if<double>(&b)) return Value(Vector3{f(x->x, *y), f(x->y, *y), f(x->z, *y)});
  }
  if (auto* x = std::get_if<Matrix4x4>(&a)) {
    if (auto* y = std::get_if<Matrix4x4>(&b)) {
      Matrix4x4 r;
      for (std::size_t i = 0; i < 16; ++i) r.m[i] = f(x->m[i], y->m[i]);
      return Value(r);
    }
    if (auto* y = std::get_if<double>(&b)) {
      Matrix4x4 r;
      for (std::size_t i = 0; i < 16; ++i) r.m[i] = f(x->m[i], *y);
      return Value(r);
    }
  }
  return std::nullopt;
}

Expected<double> scalar_arg(const Value& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  return type_error("expected a scalar");
}

Expected<Vector3> vector3_arg(const Value& v) {
  if (const Vector3* d = std::get_if<Vector3>(&v)) return *d;
  if (const Vector2* d = std::get_if<Vector2>(&v)) return Vector3{d->x, d->y, 0};
  return type_error("expected a Vector3");
}

class Evaluator {
 public:
  explicit Evaluator(const ExpressionContext& c) : c_(c) {}

  Expected<Value> eval(const Expression::Node& n) {
    using K = Expression::Node::Kind;
    switch (n.kind) {
      case K::Number:
        return Value(n.number);
      case K::Path:
        return path(n.path);
      case K::Member: {
        auto base = eval(*n.args[0]);
        if (!base) return base;
        auto c = value_component(*base, n.path[0]);
        if (!c) return ref_error("no component " + n.path[0]);
        return *c;
      }
      case K::Unary: {
        auto a = eval(*n.args[0]);
        if (!a) return a;
        if (n.op == "!") return Value(!as_bool(*a));
        auto r = componentwise(Value(-1.0), *a, [](double x, double y) { return x * y; });
        if (!r) return type_error("cannot negate");
        return *r;
      }
      case K::Ternary: {
        auto cond = eval(*n.args[0]);
        if (!cond) return cond;
        return eval(*n.args[as_bool(*cond) ? 1 : 2]);
      }
      case K::Binary:
        return binary(n);
      case K::Call:
        return call(n);
    }
    return type_error("unknown node");
  }

 private:
  Expected<Value> binary(const Expression::Node& n) {
    auto a = eval(*n.args[0]);
    if (!a) return a;
    if (n.op == "&&" && !as_bool(*a)) return Value(false);
    if (n.op == "||" && as_bool(*a)) return Value(true);
    auto b = eval(*n.args[1]);
    if (!b) return b;
    const std::string& op = n.op;
    if (op == "&&" || op == "||") return Value(as_bool(*b));
    if (op == "==" || op == "!=") {
      const bool eq = *a == *b;
      return Value(op == "==" ? eq : !eq);
    }
    if (op == ">=" || op == "<=" || op == ">" || op == "<") {
      auto x = scalar_arg(*a);
      auto y = scalar_arg(*b);
      if (!x || !y) return type_error("comparison of non-scalars");
      if (op == ">=") return Value(*x >= *y);
      if (op == "<=") return Value(*x <= *y);
      if (op == ">") return Value(*x > *y);
      return Value(*x < *y);
    }
    if (op == "*") {
      const auto* ma = std::get_if<Matrix4x4>(&*a);
      const auto* mb = std::get_if<Matrix4x4>(&*b);
      if (ma && mb) return Value(*ma * *mb);
    }
    std::optional<Value> r;
    if (op == "+") r = componentwise(*a, *b, [](double x, double y) { return x + y; });
    if (op == "-") r = componentwise(*a, *b, [](double x, double y) { return x - y; });
    if (op == "*") r = componentwise(*a, *b, [](double x, double y) { return x * y; });
    if (op == "/") r = componentwise(*a, *b, [](double x, double y) { return x / y; });
    if (!r) return type_error(std::string("operands of ") + op + " are " + value_kind_name(*a) + " and " +
                              value_kind_name(*b));
    return *r;
  }

  Expected<Value> call(const Expression::Node& n) {
    std::string name;
    for (const auto& p : n.path) name += (name.empty() ? "" : ".") + p;
    std::vector<Value> a;
    for (const auto& arg : n.args) {
      auto v = eval(*arg);
      if (!v) return v;
      a.push_back(std::move(*v));
    }
    auto want = [&](std::size_t count) -> Expected<void> {
      if (a.size() != count) return type_error(name + " takes " + std::to_string(count) + " arguments");
      return ok();
    };
    auto unary_math = [&](double (*f)(double)) -> Expected<Value> {
      TAVRIN_TRY(want(1));
      auto r = componentwise(a[0], Value(0.0), [f](double x, double) { return f(x); });
      if (!r) return type_error(name + " of a " + value_kind_name(a[0]));
      return *r;
    };
    if (name == "Vector2") {
      TAVRIN_TRY(want(2));
      TAVRIN_TRY_ASSIGN(double x, scalar_arg(a[0]));
      TAVRIN_TRY_ASSIGN(double y, scalar_arg(a[1]));
      return Value(Vector2{x, y});
    }
    if (name == "Vector3") {
      TAVRIN_TRY(want(3));
      TAVRIN_TRY_ASSIGN(double x, scalar_arg(a[0]));
      TAVRIN_TRY_ASSIGN(double y, scalar_arg(a[1]));
      TAVRIN_TRY_ASSIGN(double z, scalar_arg(a[2]));
      return Value(Vector3{x, y, z});
    }
    if (name == "Clamp") {
      TAVRIN_TRY(want(3));
      auto lo = componentwise(a[0], a[1], [](double x, double y) { return x < y ? y : x; });
      if (!lo) return type_error("Clamp of mixed kinds");
      auto r = componentwise(*lo, a[2], [](double x, double y) { return x > y ? y : x; });
      if (!r) return type_error("Clamp of mixed kinds");
      return *r;
    }
    if (name == "Max" || name == "Min") {
      TAVRIN_TRY(want(2));
      const bool mx = name == "Max";
      auto r = componentwise(a[0], a[1], [mx](double x, double y) { return mx ? nan_max(x, y) : nan_min(x, y); });
      if (!r) return type_error(name + " of mixed kinds");
      return *r;
    }
    if (name == "Lerp") {
      TAVRIN_TRY(want(3));
      TAVRIN_TRY_ASSIGN(double t, scalar_arg(a[2]));
      auto r = componentwise(a[0], a[1], [t](double x, double y) { return x + (y - x) * t; });
      if (!r) return type_error("Lerp of mixed kinds");
      return *r;
    }
    if (name == "Sqrt") return unary_math([](double x) { return std::sqrt(x); });
    if (name == "Square") return unary_math([](double x) { return x * x; });
    if (name == "Sin") return unary_math([](double x) { return std::sin(x); });
    if (name == "Cos") return unary_math([](double x) { return std::cos(x); });
    if (name == "Floor") return unary_math([](double x) { return std::floor(x); });
    if (name == "Ceil") return unary_math([](double x) { return std::ceil(x); });
    if (name == "Abs") return unary_math([](double x) { return std::fabs(x); });
    if (name == "Matrix4x4.CreateTranslation" || name == "Matrix4x4.CreateFromTranslation") {
      TAVRIN_TRY(want(1));
      TAVRIN_TRY_ASSIGN(Vector3 v, vector3_arg(a[0]));
      return Value(Matrix4x4::translation(v.x, v.y, v.z));
    }
    if (name == "Matrix4x4.CreateScale") {
      if (a.size() == 3) {
        TAVRIN_TRY_ASSIGN(double x, scalar_arg(a[0]));
        TAVRIN_TRY_ASSIGN(double y, scalar_arg(a[1]));
        TAVRIN_TRY_ASSIGN(double z, scalar_arg(a[2]));
        return Value(Matrix4x4::scale(x, y, z));
      }
      TAVRIN_TRY(want(1));
      if (const double* s = std::get_if<double>(&a[0])) return Value(Matrix4x4::scale(*s, *s, *s));
      TAVRIN_TRY_ASSIGN(Vector3 v, vector3_arg(a[0]));
      return Value(Matrix4x4::scale(v.x, v.y, v.z));
    }
    if (name == "Matrix4x4.CreateFromAxisAngle") {
      TAVRIN_TRY(want(2));
      TAVRIN_TRY_ASSIGN(Vector3 axis, vector3_arg(a[0]));
      TAVRIN_TRY_ASSIGN(double angle, scalar_arg(a[1]));
      return Value(Matrix4x4::axis_angle(axis, angle));
    }
    if (name == "Matrix4x4.CreateRotationZ") {
      TAVRIN_TRY(want(1));
      TAVRIN_TRY_ASSIGN(double angle, scalar_arg(a[0]));
      return Value(Matrix4x4::rotation_z(angle));
    }
    return ref_error("unknown function " + name);
  }

  Expected<Value> components(Value v, const std::vector<std::string>& names, std::size_t from) {
    for (std::size_t i = from; i < names.size(); ++i) {
      auto c = value_component(v, names[i]);
      if (!c) return ref_error("no component " + names[i]);
      v = *c;
    }
    return v;
  }

  Expected<Value> object_path(const CompositionObject* obj, const std::vector<std::string>& names, std::size_t from) {
    while (from < names.size() && names[from] == "Properties") {
      obj = &const_cast<CompositionObject*>(obj)->properties();
      ++from;
    }
    if (from >= names.size()) return ref_error("an object is not a value");
    auto v = obj->property(names[from]);
    if (!v) return ref_error("no property " + names[from]);
    return components(*v, names, from + 1);
  }

  Expected<Value> path(const std::vector<std::string>& names) {
    const std::string& head = names[0];
    if (head == "this") {
      if (names.size() < 2) return ref_error("this alone is not a value");
      const std::string& what = names[1];
      const std::optional<Value>* v = nullptr;
      if (what == "StartingValue") v = &c_.starting_value;
      if (what == "CurrentValue") v = &c_.current_value;
      if (what == "FinalValue") v = &c_.final_value;
      if (v) {
        if (!*v) return ref_error("this." + what + " is not known here");
        return components(**v, names, 2);
      }
      if (what == "Target" && c_.target) return object_path(c_.target, names, 2);
      return ref_error("unknown this." + what);
    }
    if (c_.animation) {
      if (auto it = c_.animation->values.find(head); it != c_.animation->values.end()) {
        return components(it->second, names, 1);
      }
      if (auto it = c_.animation->references.find(head); it != c_.animation->references.end() && it->second) {
        return object_path(it->second.get(), names, 1);
      }
    }
    return ref_error("unknown name " + head);
  }

  const ExpressionContext& c_;
};

void collect_roots(const Expression::Node& n, std::vector<std::string>& out) {
  if (n.kind == Expression::Node::Kind::Path) out.push_back(n.path[0]);
  for (const auto& a : n.args) collect_roots(*a, out);
}

}  // namespace

Expression::Expression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

Expected<Expression> Expression::parse(std::string_view text) {
  if (text.size() > 4096) return fail("expression_syntax", "expression longer than 4096 bytes");
  Parser p(text);
  auto root = p.parse_all();
  if (!root) return tl::unexpected(root.error());
  return Expression(std::move(*root));
}

Expected<Value> Expression::evaluate(const ExpressionContext& context) const {
  Evaluator e(context);
  return e.eval(*root_);
}

std::vector<std::string> Expression::root_names() const {
  std::vector<std::string> out;
  collect_roots(*root_, out);
  return out;
}

std::optional<Value> value_component(const Value& v, std::string_view name) {
  auto idx = [&](std::string_view n) -> int {
    if (n == "X") return 0;
    if (n == "Y") return 1;
    if (n == "Z") return 2;
    return -1;
  };
  if (const auto* p = std::get_if<Vector2>(&v)) {
    const int i = idx(name);
    if (i == 0) return Value(p->x);
    if (i == 1) return Value(p->y);
    return std::nullopt;
  }
  if (const auto* p = std::get_if<Vector3>(&v)) {
    const int i = idx(name);
    if (i == 0) return Value(p->x);
    if (i == 1) return Value(p->y);
    if (i == 2) return Value(p->z);
    if (name == "XY") return Value(Vector2{p->x, p->y});
    return std::nullopt;
  }
  if (const auto* p = std::get_if<Color>(&v)) {
    if (name == "A") return Value(double(p->a));
    if (name == "R") return Value(double(p->r));
    if (name == "G") return Value(double(p->g));
    if (name == "B") return Value(double(p->b));
    return std::nullopt;
  }
  if (const auto* p = std::get_if<Matrix4x4>(&v)) {
    std::string_view n = name;
    if (!n.empty() && n[0] == '_') n.remove_prefix(1);
    else if (!n.empty() && n[0] == 'M') n.remove_prefix(1);
    else return std::nullopt;
    if (n.size() != 2 || n[0] < '1' || n[0] > '4' || n[1] < '1' || n[1] > '4') return std::nullopt;
    return Value(p->at(n[0] - '1', n[1] - '1'));
  }
  return std::nullopt;
}

std::optional<Value> with_component(const Value& v, std::string_view name, double c) {
  auto byte = [](double x) {
    x = finite_or_zero(x);
    return static_cast<std::uint8_t>(x < 0 ? 0 : x > 255 ? 255 : std::lround(x));
  };
  if (auto p = std::get_if<Vector2>(&v)) {
    Vector2 r = *p;
    if (name == "X") r.x = c;
    else if (name == "Y") r.y = c;
    else return std::nullopt;
    return Value(r);
  }
  if (auto p = std::get_if<Vector3>(&v)) {
    Vector3 r = *p;
    if (name == "X") r.x = c;
    else if (name == "Y") r.y = c;
    else if (name == "Z") r.z = c;
    else return std::nullopt;
    return Value(r);
  }
  if (auto p = std::get_if<Color>(&v)) {
    Color r = *p;
    if (name == "A") r.a = byte(c);
    else if (name == "R") r.r = byte(c);
    else if (name == "G") r.g = byte(c);
    else if (name == "B") r.b = byte(c);
    else return std::nullopt;
    return Value(r);
  }
  if (auto p = std::get_if<Matrix4x4>(&v)) {
    std::string_view n = name;
    if (!n.empty() && (n[0] == '_' || n[0] == 'M')) n.remove_prefix(1);
    if (n.size() != 2 || n[0] < '1' || n[0] > '4' || n[1] < '1' || n[1] > '4') return std::nullopt;
    Matrix4x4 r = *p;
    r.at(n[0] - '1', n[1] - '1') = c;
    return Value(r);
  }
  return std::nullopt;
}

const char* value_kind_name(const Value& v) {
  switch (v.index()) {
    case 0: return "Scalar";
    case 1: return "Vector2";
    case 2: return "Vector3";
    case 3: return "Color";
    case 4: return "Boolean";
    default: return "Matrix4x4";
  }
}

}  // namespace tavrin::platform::composition
