"""One run of the application against the devstack for the measurement
scripts: fresh work folders, the devstack, the application driven through
its window, and everything ended whatever happens."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration", "app_window"))
from app_window_test import App, Devstack, Failure  # noqa: E402


def drive(args, name, body, prepare=None, on_failure=None):
    """Runs body(app, devstack); 0 when it passes, 1 on a Failure.
    prepare(standin_state) runs before the devstack starts; on_failure(app)
    may print what the window showed."""
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    standin_state = os.path.join(work, "standin-state")
    for folder in (home, standin_state):
        os.makedirs(folder)
    if prepare:
        prepare(standin_state)

    devstack = Devstack(args.devstack, work, args.standins, standin_state)
    app = None
    try:
        app = App(args, home, devstack.config, standin_state, name)
        body(app, devstack)
        app.quit()
        app = None
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        if app and on_failure:
            on_failure(app)
        return 1
    finally:
        if app:
            app.end()
        devstack.stop()
