/*
 * Keeps one organization's provider scope, page stack and frame together and swaps them as a set.
 * The constructor and update both go through enter, which first takes down the previous set with
 * leave. The holder box stays the same throughout, so the widget given to the outer stack never
 * changes.
 */
#include "app/routing/organization_shell.h"

#include "app/routing/app_router.h"

namespace klemvora {

// The first inner page with an "orgId" parameter decides; pages without one are skipped.
std::string organizationIdOfShell(const Page& page) {
  for (const Page& inner : page.stack) {
    if (auto id = inner.match.pathParameter("orgId")) return *id;
  }
  return {};
}

OrganizationShellView::OrganizationShellView(const Page& page, ProviderContainer& root, Router& router,
                                             ShellFrameFactory frame, InnerFactory inner)
    : root_(root), router_(router), frameFactory_(std::move(frame)), innerFactory_(std::move(inner)) {
  holder_.set_hexpand(true);
  holder_.set_vexpand(true);
  enter(organizationIdOfShell(page));
}

OrganizationShellView::~OrganizationShellView() {
  leave();
}

void OrganizationShellView::update(const Page& page) {
  // Moving from students to tickets within "42" keeps the scope; going from "42" to "7" rebuilds
  // it.
  if (const std::string id = organizationIdOfShell(page); id != orgId_) enter(id);
}

void OrganizationShellView::leave() {
  // Pages first, then the frame, then the scope they watched: nothing may
  // outlive the providers it listens to.
  if (frame_) holder_.remove(*frame_);
  frame_.reset();
  pages_.reset();
  scope_.reset();
}

void OrganizationShellView::enter(const std::string& orgId) {
  leave();
  orgId_ = orgId;
  // The scope comes first: the page factory dereferences it, and the frame is built with both the
  // scope and the page stack.
  scope_ = std::make_unique<ProviderContainer>(
      root_, std::vector<Override>{overrideWith(currentOrgIdProvider, [orgId](Ref&) { return orgId; })});
  pages_ = std::make_unique<PageStackView>(
      [this](const Page& page) { return innerFactory_(page, *scope_); });
  pages_->show();
  frame_ = frameFactory_(*pages_, ScreenContext{*scope_, router_});
  holder_.pack_start(*frame_, Gtk::PACK_EXPAND_WIDGET);
  frame_->show();
}

}  // namespace klemvora
