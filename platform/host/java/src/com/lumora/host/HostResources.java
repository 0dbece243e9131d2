package com.lumora.host;

import java.util.Locale;

/** The activity's resources: only the configuration with the device locale. */
public final class HostResources {
    private final HostConfiguration configuration;

    HostResources(Locale locale) { configuration = new HostConfiguration(locale); }

    public HostConfiguration getConfiguration() { return configuration; }
}
