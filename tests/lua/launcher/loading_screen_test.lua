-- shell-options: --set system_language=German
-- The loading screen as the launcher and scripts drive it, on the packed sample's built-in
-- "HotUpdate" package and tip table.
KResourceModule.Instance()
FUIUtils.StartLogConsole()
local root = UiRoot.Instance()

-- Closed: every operation but Open does nothing.
HULoading.SetLoadingTipUp("x")
HULoading.AlertRetry("nothing", function() error("no dialog while closed") end)
assert(HULoading.ins == nil and root.numChildren == 0)

HULoading.Open()
HULoading.Open()
local s = HULoading.ins
assert(s and root.numChildren == 1, "Open twice creates one screen")
assert(HULoading.packageAdded)
assert(s.width == root.width and s.height == root.height, "full screen")
assert(s.m_bg.hasTexture and s.m_bg.textureWidth == 16, "background tex/loading")
assert(s.m_version.text:match("^LocalVersion : [%d.]+  InAppVersion : [%d.]+$"), s.m_version.text)
assert(s:GetChildAt(4) == s.m_progressBar and s:GetChildAt(5) == s.m_txtUp and s:GetChildAt(6) == s.m_textDown)
assert(s:GetChild("_version") == s.m_version and s.m_c1 == s:GetController("c1") and s.m_closeTips == nil)
assert(UI_HotUpdate.URL == "ui://7j8fcjo5tp5n0" and UI_Alert.URL == "ui://7j8fcjo5tp5n5")
assert(UiPackage.GetItemName(UI_progressBar.URL) == "progressBar" and UiPackage.GetItemName(UI_btnClose.URL) == "btnClose")

-- Lines and the bar.
HULoading.SetLoadingTip("check_version")
assert(s.m_textDown.text == "Version wird geprüft...", "a German device gets the gr texts: " .. s.m_textDown.text)
HULoading.SetLoadingTip("no_such_tip")
assert(s.m_textDown.text == "no_such_tip", "a missing tip shows its key")
HULoading.SetFileCheckPercent(1, 3)
assert(s.m_txtUp.text == "checking 33%" and math.abs(s.m_progressBar.value - 100 / 3) < 1e-9)
HULoading.SetTransferPercent(7, 9)
assert(s.m_txtUp.text == "transfer 7/9")
local full = s.m_progressBar.m_bar.width / (7 / 9)
HULoading.setProgress(0.25)
assert(math.abs(s.m_progressBar.m_bar.width - full / 4) < 0.01, "the bar's width follows the value")

-- Sizes and percentages.
for _, c in ipairs({
  {512, 900, "512.00B/900.00B"}, {1536, 2048, "1.50K/2.00K"}, {1048576, 1048576, "1024.00K/1024.00K"},
  {1572864, 20971520, "1.50M/20.00M"}, {0, 0, "0.00B/0.00B"},
}) do
  local got = HULoading.formatSize(c[1], c[2])
  assert(got == c[3], ("formatSize(%d, %d) = %s"):format(c[1], c[2], got))
end
assert(HULoading.formatPercent(0.456) == "45%" and HULoading.formatPercent(1) == "100%" and HULoading.formatPercent(0) == "0%")

-- Deciles: 0.05, 0.15, 0.16, 1.0 report 0, 10 and 100 once each.
local function reports()
  local n = 0
  for _, line in ipairs(FUIUtils.GetConsole()) do
    if line:find("event custom_loss not sent", 1, true) then n = n + 1 end
  end
  return n
end
local before = reports()
for _, f in ipairs({0.05, 0.15, 0.16, 1.0}) do HULoading.SetLoadingPercent(f, 1, 2) end
assert(reports() - before == 3, "three reports, got " .. (reports() - before))
assert(s.m_txtUp.text == "downloading 100%")
HULoading.SetLoadingPercent(1.2, 1, 2)
assert(reports() - before == 3, "past 100 after 100 was reported: nothing more")

-- Retry dialog: above the screen, Retry removes it and calls back.
local retried = 0
HULoading.AlertRetry("Network is down", function() retried = retried + 1 end)
assert(root.numChildren == 2)
local alert = root:GetChildAt(1)
assert(alert.m_content.text == "Network is down" and alert.m_btnLeft.title == "Retry" and alert.m_btnRight.title == "Contact GM")
assert(alert.width == root.width, "the retry dialog is full screen")
assert(alert.m_btnLeft:Click())
assert(retried == 1 and root.numChildren == 1 and SceneObject.IsDestroyed(alert), "Retry removes the dialog, then calls back")

-- Login failed: tip + code; ReLogin removes the dialog.
HULoading.AlertLoginFailed("502")
alert = root:GetChildAt(1)
assert(alert.m_content.text == "Server nicht erreichbar. Bitte Netzwerk prüfen und erneut versuchen. errCode:502", alert.m_content.text)
assert(alert.m_btnLeft.title == "ReLogin" and alert.m_btnClose.visible)
alert.m_btnLeft:Click()
assert(root.numChildren == 1)

-- Update app: the dialog stays after "Update".
HULoading.AlertUpdateApp()
alert = root:GetChildAt(1)
assert(alert.m_content.text == "Go to update app!" and alert.m_btnLeft.title == "Update")
alert.m_btnLeft:Click()
assert(root.numChildren == 2 and not SceneObject.IsDestroyed(alert), "the update-app dialog is never removed")
alert:Dispose()

-- Close: the screen goes, the package stays added; Open works again.
HULoading.Close()
assert(HULoading.ins == nil and root.numChildren == 0 and SceneObject.IsDestroyed(s) and HULoading.packageAdded)
HULoading.SetLoadingPercent(0.5, 1, 2)
HULoading.packageAdded = false  -- as entering the game does
HULoading.Open()
assert(HULoading.ins and HULoading.packageAdded and root.numChildren == 1)
HULoading.SetLoadingPercent(0.05, 1, 2)
assert(reports() - before == 4, "Open starts a fresh decile map")
HULoading.Close()

-- The loading screen's classes can be created from scripts too.
local bar = UI_progressBar.CreateInstance()
assert(bar and bar.m_bar == bar:GetChildAt(2) and bar.max == 100)
bar:Dispose()
assert(LoadingTip.GetTip("") == "" and LoadingTip.languages.German == "gr")
Application.Quit(0)
