package com.lumora.host;

import java.util.Locale;

/** The device configuration: the public field {@code locale}, as on a phone. */
public final class HostConfiguration {
    public final Locale locale;

    HostConfiguration(Locale locale) { this.locale = locale; }
}
