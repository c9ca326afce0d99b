import { LOGIN_MODE_KEY } from "../screens/signIn/loginMode";
import { MEMO_TEMPLATE_ID } from "./storedModeScript";

/** The window property through which the drawn screen's script hands over to the page's script. */
export const DRAWN_SCREEN_GLOBAL = "__ornevaldisDrawnSignIn";

/** The Login button's text while a Login pressed on the drawn screen waits for the page's script. */
export const STARTING_TEXT = "Starting…";

/**
 * Runs in index.html before the stored-mode script, while the window shows the drawn sign-in screen
 * and the page's script has not started: the drawn screen answers the user as the script would.
 *
 * - The box "Save password ?" draws its tick (taken from the "Memo" template) as it is clicked,
 *   and the mode is stored at once, so the script finds the box as the user left it.
 * - Login is enabled while both fields hold text.
 * - The form is never submitted by the web view (that would load the page again with the password
 *   in its address); a Login pressed here is kept, and the button says the page is still starting.
 *
 * The page's script calls `end()` before it takes the screen over: the listeners go, the button is
 * as drawn again (the script draws it from its own state), and it learns whether Login was pressed.
 */
export const DRAWN_SCREEN_SCRIPT = `(function () {
  var memo = document.getElementById(${JSON.stringify(MEMO_TEMPLATE_ID)});
  var memoControl = memo && memo.content.querySelector(".chakra-checkbox__control");
  var tick = memoControl ? memoControl.innerHTML : "";
  var loginPressed = false;
  var drawnText = null;
  function byId(id) { return document.getElementById(id); }
  function filled() {
    var username = byId("username");
    var password = byId("password");
    return !!username && !!password && username.value !== "" && password.value !== "";
  }
  function inForm(element) {
    return !!element && !!element.form && element.form.id === "login-form";
  }
  function onInput(event) {
    var button = byId("login-button");
    if (loginPressed || !button || !inForm(event.target)) return;
    button.disabled = !filled();
  }
  function mark(element, checked) {
    if (!element) return;
    if (checked) element.setAttribute("data-checked", "");
    else element.removeAttribute("data-checked");
  }
  function onChange(event) {
    var box = event.target;
    if (!box || box.id !== "save-password") return;
    var label = box.closest(".chakra-checkbox");
    var control = label && label.querySelector(".chakra-checkbox__control");
    mark(label, box.checked);
    mark(control, box.checked);
    mark(label && label.querySelector(".chakra-checkbox__label"), box.checked);
    box.setAttribute("aria-checked", box.checked ? "true" : "false");
    if (control) control.innerHTML = box.checked ? tick : "";
    try {
      localStorage.setItem(${JSON.stringify(LOGIN_MODE_KEY)}, JSON.stringify(box.checked ? "Memo" : "Once"));
    } catch (e) {}
  }
  function onSubmit(event) {
    if (!event.target || event.target.id !== "login-form") return;
    event.preventDefault();
    var button = byId("login-button");
    if (loginPressed || !button || !filled()) return;
    loginPressed = true;
    drawnText = button.textContent;
    button.disabled = true;
    button.setAttribute("aria-busy", "true");
    button.textContent = ${JSON.stringify(STARTING_TEXT)};
  }
  document.addEventListener("input", onInput, true);
  document.addEventListener("change", onChange, true);
  document.addEventListener("submit", onSubmit, true);
  window[${JSON.stringify(DRAWN_SCREEN_GLOBAL)}] = {
    end: function () {
      document.removeEventListener("input", onInput, true);
      document.removeEventListener("change", onChange, true);
      document.removeEventListener("submit", onSubmit, true);
      var button = byId("login-button");
      // Drawn with both fields empty, the button is disabled in the markup the script expects.
      if (button) {
        button.disabled = true;
        button.removeAttribute("aria-busy");
        if (drawnText !== null) button.textContent = drawnText;
      }
      return { loginPressed: loginPressed };
    }
  };
})();`;
