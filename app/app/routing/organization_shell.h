#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/routing/app_screens.h"

namespace klemvora {

// The page of the organization shell: a frame (the sidebar) around a page
// stack of its own, and the provider scope of the open organization.
//
// Everything that belongs to the organization (its database and every
// provider built on it) lives in that scope, so it is disposed when the shell
// leaves the root stack ("Сменить организацию") or when another organization
// takes its place, also when a link leads straight from one organization's
// page to another's and the shell page itself stays. A page pushed over the
// shell ("/settings") leaves the shell, its scope and its database as they
// are.
class OrganizationShellView final : public PageView {
 public:
  using InnerFactory = std::function<std::unique_ptr<PageView>(const Page& page, ProviderContainer& scope)>;

  OrganizationShellView(const Page& page, ProviderContainer& root, Router& router, ShellFrameFactory frame,
                        InnerFactory inner);
  ~OrganizationShellView() override;

  Gtk::Widget& widget() override { return holder_; }
  void update(const Page& page) override;
  PageStackView* innerStack() override { return pages_.get(); }

  [[nodiscard]] const std::string& organizationId() const { return orgId_; }
  [[nodiscard]] ProviderContainer* scope() const { return scope_.get(); }

 private:
  // Builds the scope, the page stack and the frame for `orgId`, after taking
  // down those of the previous organization.
  void enter(const std::string& orgId);
  void leave();

  ProviderContainer& root_;
  Router& router_;
  ShellFrameFactory frameFactory_;
  InnerFactory innerFactory_;
  Gtk::Box holder_;
  std::string orgId_;
  std::unique_ptr<ProviderContainer> scope_;
  std::unique_ptr<PageStackView> pages_;
  std::unique_ptr<Gtk::Widget> frame_;
};

// The organization id a shell page's stack is about ("" when it has none).
[[nodiscard]] std::string organizationIdOfShell(const Page& page);

}  // namespace klemvora
