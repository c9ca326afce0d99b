import { LOGIN_MODE_KEY } from "../screens/signIn/loginMode";

/** The id of the template that holds the sign-in screen as drawn with the mode "Memo" stored. */
export const MEMO_TEMPLATE_ID = "sign-in-memo";

/**
 * Runs in index.html right after the page's root, before the window first paints: the root holds
 * the sign-in screen as drawn with "Once"; when the stored mode reads as "Memo" (see
 * readLoginMode), the screen drawn with it takes its place, so that the script finds the screen it
 * would draw itself.
 */
export const STORED_MODE_SCRIPT = `(function () {
  var memo = document.getElementById(${JSON.stringify(MEMO_TEMPLATE_ID)});
  try {
    if (JSON.parse(localStorage.getItem(${JSON.stringify(LOGIN_MODE_KEY)})) === "Memo") {
      document.getElementById("root").replaceChildren(memo.content);
    }
  } catch (e) {}
  memo.remove();
})();`;
